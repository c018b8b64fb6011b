// The UI kit's shared pieces. Services may use toast.ts (plain TypeScript);
// components live beside it. The window events live in web/events and the
// deletion code in web/access; their names are still re-exported here for
// callers that import them from the kit. Pieces the pages of several
// folders share live here once: the newest-load-wins reload
// (useLatestLoad.ts), the register page (RegisterPage.tsx with its state in
// useRegister.ts: search, list in pages, new/edit dialog, draft), the
// collapsible filter bar (FilterBar.tsx), and the
// document switches (theme.ts: dark theme, brightness, low-end and
// performance modes, kiosk keys), which the boot applies and the settings
// page switches.
//
// Easy to get wrong: emitEvent and showToast never throw and never wait; a
// toast shown before the boot mounts ToastHost only reaches the console.
export { EVENTS, emitEvent, matchesStorageKey } from '../events';
export { showToast, DEFAULT_TOAST_DURATION_MS } from './toast';
export type { Toast, ToastType } from './toast';
export { ToastHost } from './ToastHost';
export { Modal, DEFAULT_CLOSE_CONFIRM } from './Modal';
export type { ModalSize } from './Modal';
export { PasswordPrompt, usePasswordPrompt, PASSWORD_PROMPT_TEXTS } from './PasswordPrompt';
export { hasDeletionCode, verifyDeletionCode, setDeletionCode, DELETION_CODE_TEXTS } from '../access/deletionCode';
export {
  playSound,
  installSoundListeners,
  areSoundsEnabled,
  getSoundVolume,
  getSoundPreset,
  setSoundsEnabled,
  setSoundVolume,
  setSoundPreset,
  SOUND_PRESETS,
} from './sounds';
export type { SoundKind } from './sounds';

// Form, list and page components are imported by file; these plain helpers
// and hooks are shared with services and other folders.
export { onlyDigits, applyMask, maskInputMode } from './masks';
export type { MaskType } from './masks';
export { whatsAppDigits, whatsAppChatUrl } from './whatsapp';
export { openExternalUrl, OPEN_EXTERNAL_TEXTS } from './openExternalUrl';
export { WHATSAPP_CHAT_BASE_URL, STATUS_BAR_BRAND } from './buildSettings';
export { useDebounce } from './useDebounce';
export { useFormDraft, formDraftKey } from './useFormDraft';
export { usePagination } from './usePagination';
export { THEME_KEY, LOW_END_SUGGESTED_KEY, isLowEndMode, isLowEndActive, isLowEndSuggested, setLowEndMode } from './theme';
