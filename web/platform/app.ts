import { invoke } from './invoke';

export const getAppName = () => invoke<string>('app|name', {});
export const getAppVersion = () => invoke<string>('app|version', {});
export const getAppIdentifier = () => invoke<string>('app|identifier', {});
