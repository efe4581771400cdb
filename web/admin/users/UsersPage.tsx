// "Utilisateurs & accès": the staff accounts, their roles, stores, permissions, approval PINs and
// password resets.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../core/api';
import { useAuth } from '../../core/auth';
import { Card, Notices, PageTitle } from '../../core/components';
import type { Store, User } from '../../core/records';
import { fetchStores } from '../api';
import {
  createUser,
  fetchUserPermissions,
  fetchUsers,
  resetUserPassword,
  saveUserPermissions,
  updateUser,
} from './api';
import { CreateUserDialog } from './CreateUserDialog';
import { PermissionsDialog } from './PermissionsDialog';
import { PinDialog } from './PinDialog';
import type { UserPermissions } from './records';
import { ResetPasswordDialog } from './ResetPasswordDialog';
import {
  draftOf,
  editBody,
  grantableRoles,
  newUserBody,
  overridesOf,
  wantedFrom,
  type NewUserForm,
  type UserDraft,
  type WantedPermissions,
} from './rules';
import { UsersTable } from './UsersTable';

const REQUIRED = 'Nom, téléphone et mot de passe sont obligatoires.';

interface PermissionsState {
  user: User;
  permissions: UserPermissions;
  wanted: WantedPermissions;
}

export function UsersPage() {
  const { user: actor } = useAuth();
  const [users, setUsers] = useState<User[]>([]);
  const [stores, setStores] = useState<Store[]>([]);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const [editing, setEditing] = useState<{ id: string; draft: UserDraft } | null>(null);
  const [creating, setCreating] = useState(false);
  const [access, setAccess] = useState<PermissionsState | null>(null);
  const [pinFor, setPinFor] = useState<User | null>(null);
  const [reset, setReset] = useState<{ user: User; temporary: string | null } | null>(null);
  // Only the latest load fills the lists: an older reply arriving late would show stale rows.
  const loads = useRef(0);

  const [loaded, setLoaded] = useState(false);
  const load = useCallback(async () => {
    const mine = ++loads.current;
    try {
      const [u, s] = await Promise.all([fetchUsers(), fetchStores()]);
      if (mine !== loads.current) return;
      setUsers(u);
      setStores(s);
    } catch (err) {
      if (mine === loads.current) setError(errorMessage(err));
    } finally {
      if (mine === loads.current) setLoaded(true);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const clearAlerts = () => {
    setError('');
    setSuccess('');
  };

  // Runs one call with the page busy; the error goes to the red alert. Resolves whether it succeeded.
  const run = async (call: () => Promise<void>): Promise<boolean> => {
    setBusy(true);
    try {
      await call();
      return true;
    } catch (err) {
      setError(errorMessage(err));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const create = async (form: NewUserForm): Promise<boolean> => {
    clearAlerts();
    const body = newUserBody(form);
    if (!body) {
      setError(REQUIRED);
      return false;
    }
    const done = await run(() => createUser(body));
    if (!done) return false;
    setSuccess('Employé « ' + form.fullName + ' » créé.');
    setCreating(false);
    void load();
    return true;
  };

  const saveEdit = async () => {
    if (!editing) return;
    const target = editing;
    clearAlerts();
    if (!(await run(() => updateUser(target.id, editBody(target.draft))))) return;
    const name = target.draft.fullName.trim() ? target.draft.fullName : users.find((u) => u.id === target.id)?.full_name ?? '';
    setSuccess('Employé « ' + name + ' » mis à jour.');
    setEditing(null);
    void load();
  };

  const toggleActive = async (user: User) => {
    const next = user.is_active === false;
    clearAlerts();
    if (!(await run(() => updateUser(user.id, { is_active: next })))) return;
    setSuccess('Compte ' + (next ? 'activé' : 'désactivé') + '.');
    void load();
  };

  const openPermissions = async (user: User) => {
    setError('');
    await run(async () => {
      const permissions = await fetchUserPermissions(user.id);
      setAccess({ user, permissions, wanted: wantedFrom(permissions) });
    });
  };

  const savePermissions = async () => {
    if (!access) return;
    const { user, permissions, wanted } = access;
    clearAlerts();
    if (!(await run(() => saveUserPermissions(user.id, overridesOf(permissions, wanted))))) return;
    setSuccess('Accès de « ' + user.full_name + ' » mis à jour.');
    setAccess(null);
  };

  const savePin = async (pin: string) => {
    if (!pinFor) return;
    const user = pinFor;
    clearAlerts();
    if (!(await run(() => updateUser(user.id, { pin })))) return;
    setSuccess('PIN défini pour « ' + user.full_name + ' ».');
    setPinFor(null);
  };

  const resetPassword = async () => {
    if (!reset) return;
    const user = reset.user;
    clearAlerts();
    setBusy(true);
    try {
      const temporary = await resetUserPassword(user.id);
      // Shown even when the dialog was closed meanwhile: the old password is already gone.
      setReset({ user, temporary });
    } catch (err) {
      setReset(null);
      setError(errorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  const roles = grantableRoles(actor);

  return (
    <>
      <PageTitle title={'Utilisateurs & accès (' + users.length + ')'} />
      {/* While the new-user dialog is open its refusals show inside it, not behind it. */}
      <Notices error={creating ? '' : error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <Card
        title="Utilisateurs"
        actions={
          <button type="button" className="btn btn-primary btn-sm" onClick={() => setCreating(true)}>
            <i className="ri-add-line me-1" />
            Nouvel utilisateur
          </button>
        }
      >
        <UsersTable
          loading={!loaded}
          users={users}
          stores={stores}
          actor={actor}
          busy={busy}
          editing={editing}
          roles={roles}
          onDraft={(draft) => setEditing((was) => (was ? { ...was, draft } : was))}
          onSave={() => void saveEdit()}
          onCancel={() => setEditing(null)}
          onEdit={(user) => setEditing({ id: user.id, draft: draftOf(user) })}
          onPermissions={(user) => void openPermissions(user)}
          onPin={setPinFor}
          onReset={(user) => setReset({ user, temporary: null })}
          onToggleActive={(user) => void toggleActive(user)}
        />
      </Card>
      <CreateUserDialog
        open={creating}
        roles={roles}
        stores={stores}
        busy={busy}
        onClose={() => {
          setCreating(false);
          setError('');
        }}
        onSubmit={create}
        error={creating ? error : ''}
        onCloseError={() => setError('')}
      />
      {access && (
        <PermissionsDialog
          name={access.user.full_name}
          permissions={access.permissions}
          wanted={access.wanted}
          busy={busy}
          onToggle={(permission, granted) =>
            setAccess((was) => (was ? { ...was, wanted: { ...was.wanted, [permission]: granted } } : was))
          }
          onClose={() => setAccess(null)}
          onSave={() => void savePermissions()}
        />
      )}
      {pinFor && <PinDialog name={pinFor.full_name} busy={busy} onClose={() => setPinFor(null)} onSave={(pin) => void savePin(pin)} />}
      {reset && (
        <ResetPasswordDialog
          name={reset.user.full_name}
          temporary={reset.temporary}
          busy={busy}
          onReset={() => void resetPassword()}
          onClose={() => setReset(null)}
        />
      )}
    </>
  );
}
