// Build settings of the web application that are not the host's (those live
// in config/app.json): read from config/web.json when the bundle is built.
import settings from '../../config/web.json';

export const WHATSAPP_CHAT_BASE_URL: string = settings.whatsappChatBaseUrl;
export const STATUS_BAR_BRAND: string = settings.statusBarBrand;
