// The program's own commands (no source prefix): answered by the host's
// dispatcher without a capability check.
import { errorCode } from './errors';
import { invoke, setSessionToken } from './invoke';

export const getOrCreateDeviceId = () => invoke<string>('get_or_create_device_id', {});

interface HostSignIn {
  token: string;
  id: string;
  role: string;
  principal: boolean;
}

// The host checks the password against the stored accounts and, when it
// holds, answers the token every later call carries. A refusal arrives as
// the login's own message (the page shows it as it is).
export async function hostSignIn(name: string, password: string, store: string): Promise<HostSignIn> {
  const answer = await invoke<HostSignIn>('sign_in', { name, password, store });
  setSessionToken(answer.token);
  return answer;
}

// Drops the session on both sides; the page is signed out even when the
// host cannot be told.
export async function hostSignOut(): Promise<void> {
  setSessionToken(null);
  await invoke('sign_out', {});
}

// Whether the token this tab kept still opens the host (false after the
// web process died and the host forgot it); other failures answer true, as
// nothing then says the session is gone.
export async function hostSessionAlive(): Promise<boolean> {
  try {
    await invoke('session_alive', {});
    return true;
  } catch (err) {
    return errorCode(err) !== 'SIGNED_OUT';
  }
}
