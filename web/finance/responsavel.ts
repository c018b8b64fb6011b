// Who a receivable's or receipt's ledger writes are attributed to.
import { getCurrentSession, getCurrentUser } from '../access/session';
import { getUsuario } from '../access/usuario';

function filled(value: unknown): string | null {
  return typeof value === 'string' && value.trim() ? value.trim() : null;
}

// Reversals: the signed-in user's name, else the legacy single user's, else "Sistema".
export function responsavelEstorno(): string {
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
  return 'Sistema';
}

// Receipt entries: the signed-in user's e-mail, else the user name, else "Sistema".
export function responsavelEntrada(): string {
  try {
    const user = getCurrentUser();
    return filled(user?.email) ?? filled(user?.nome) ?? 'Sistema';
  } catch {
    return 'Sistema';
  }
}
