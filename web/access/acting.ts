// Who is acting: the name written into the records and ledger rows that name
// a person (a seller, the author of a reversal, a receipt's entry).
//
// Easy to get wrong: reading the session or the legacy user must never
// fail the write it names; any failure falls through to the next source.
import { getCurrentSession, getCurrentUser } from './session';
import { getUsuario } from './usuario';

function filled(value: unknown): string | null {
  return typeof value === 'string' && value.trim() ? value.trim() : null;
}

// The signed-in user's name, else the legacy single user's, else `fallback`.
export function quemAge(fallback = 'Sistema'): string {
  try {
    const nome = filled(getCurrentSession()?.username);
    if (nome) return nome;
  } catch {
    // fall through
  }
  try {
    const nome = filled(getUsuario()?.nome);
    if (nome) return nome;
  } catch {
    // fall through
  }
  return fallback;
}

// Receipt entries: the signed-in user's e-mail, else the user name, else "Sistema".
export function quemAgePorEmail(): string {
  try {
    const user = getCurrentUser();
    return filled(user?.email) ?? filled(user?.nome) ?? 'Sistema';
  } catch {
    return 'Sistema';
  }
}
