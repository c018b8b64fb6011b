// The page's own window ("main").
import { invoke } from './invoke';
import { listen } from './events';

export const closeWindow = () => invoke<null>('window|close', {});
export const destroyWindow = () => invoke<null>('window|destroy', {});
export const setFullscreen = (value: boolean) => invoke<null>('window|set_fullscreen', { value });
export const setTheme = (value: 'dark' | 'light' | null) => invoke<null>('window|set_theme', { value });
export const toggleMaximize = () => invoke<null>('window|toggle_maximize', {});
export const isMaximized = () => invoke<boolean>('window|is_maximized', {});
export const isFullscreen = () => invoke<boolean>('window|is_fullscreen', {});
export const windowTitle = () => invoke<string>('window|title', {});
export const innerSize = () => invoke<{ width: number; height: number }>('window|inner_size', {});

// While a handler is registered, a close request reaches it instead of
// closing the window; the handler decides and calls destroyWindow to close.
export const onCloseRequested = (handler: () => void) => listen('close-requested', handler);
