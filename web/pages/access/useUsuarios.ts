// The users page's data: the list of local users (newest load wins) and the
// actions on them, each answered with a toast. The page's own checks come
// first, with the page's texts; a refusal of the service shows its text.
import { useState, type FormEvent } from 'react';
import {
  MIN_PASSWORD_LENGTH,
  createUser,
  listUsers,
  resetUserPassword,
  toggleUserActive,
  updateUserRole,
  type PublicLocalUser,
  type Session,
} from '../../access';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { USUARIOS_TEXTS } from './usuarios-texts';

const EMPTY_FORM = { email: '', password: '', role: 'atendente' };
export type NewUserForm = typeof EMPTY_FORM;

const failed = () => ({ success: false as const, error: '' });

export function useUsuarios(session: Session | null) {
  const [users, setUsers] = useState<PublicLocalUser[]>([]);
  const [loadingUsers, setLoadingUsers] = useState(true);
  const [form, setForm] = useState<NewUserForm>(EMPTY_FORM);
  const [creating, setCreating] = useState(false);
  const [newPasswords, setNewPasswords] = useState<Record<string, string>>({});

  // The list changes only through this page: no events to follow.
  const loadUsers = useLatestLoad(
    () => {
      setLoadingUsers(true);
      return listUsers();
    },
    (result, error) => {
      setLoadingUsers(false);
      if (result?.success) setUsers(result.users);
      else if (result) showToast(result.error || USUARIOS_TEXTS.loadFailed, 'error');
      else if (error) showToast(USUARIOS_TEXTS.loadFailed, 'error');
    },
    [],
    { storage: false, visibility: false },
  );

  const onCreate = async (e: FormEvent) => {
    e.preventDefault();
    if (creating) return;
    const email = form.email.trim().toLowerCase();
    if (!email || !email.includes('@')) return showToast(USUARIOS_TEXTS.invalidEmail, 'error');
    if (form.password.length < MIN_PASSWORD_LENGTH) return showToast(USUARIOS_TEXTS.shortPassword, 'error');
    setCreating(true);
    try {
      const result = await createUser(email, form.password, form.role, {
        email,
        storeId: session?.storeId,
        storeName: session?.storeName,
      });
      if (!result.success) {
        showToast(result.error || USUARIOS_TEXTS.createFailed, 'error');
        return;
      }
      showToast(USUARIOS_TEXTS.created, 'success');
      setForm(EMPTY_FORM);
      await loadUsers();
    } catch {
      showToast(USUARIOS_TEXTS.createFailed, 'error');
    } finally {
      setCreating(false);
    }
  };

  const onRoleChange = async (user: PublicLocalUser, role: string) => {
    const result = await updateUserRole(user.id, role).catch(failed);
    if (!result.success) return showToast(result.error || USUARIOS_TEXTS.roleFailed, 'error');
    showToast(USUARIOS_TEXTS.roleChanged, 'success');
    await loadUsers();
  };

  const onToggle = async (user: PublicLocalUser) => {
    const next = user.active === false;
    const result = await toggleUserActive(user.id, next).catch(failed);
    if (!result.success) return showToast(result.error || USUARIOS_TEXTS.statusFailed, 'error');
    showToast(next ? USUARIOS_TEXTS.reactivated : USUARIOS_TEXTS.deactivated, 'success');
    await loadUsers();
  };

  const onReset = async (user: PublicLocalUser) => {
    const typed = newPasswords[user.id] ?? '';
    if (typed.length < MIN_PASSWORD_LENGTH) return showToast(USUARIOS_TEXTS.shortNewPassword, 'error');
    const result = await resetUserPassword(user.id, typed).catch(failed);
    if (!result.success) return showToast(result.error || USUARIOS_TEXTS.resetFailed, 'error');
    setNewPasswords((p) => ({ ...p, [user.id]: '' }));
    showToast(USUARIOS_TEXTS.resetDone, 'success');
  };

  const typeNewPassword = (userId: string, value: string) => setNewPasswords((p) => ({ ...p, [userId]: value }));

  return { users, loadingUsers, form, setForm, creating, newPasswords, typeNewPassword, onCreate, onRoleChange, onToggle, onReset };
}
