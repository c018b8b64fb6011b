// The page's own window ("main").
import { invoke } from './invoke';
import { listen } from './events';

export const closeWindow = () => invoke<null>('window|close', {});
export const destroyWindow = () => invoke<null>('window|destroy', {});
export const setTheme = (value: 'dark' | 'light' | null) => invoke<null>('window|set_theme', { value });

// While a handler is registered, a close request reaches it instead of
// closing the window; the handler decides and calls destroyWindow to close.
export const onCloseRequested = (handler: () => void) => listen('close-requested', handler);
