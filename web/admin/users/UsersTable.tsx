// The list of accounts, one row of which may be in edit mode; takes everything as props.
import { ListLoading, RowActionItem, RowActions, Select, TextInput } from '../../core/components';
import type { Store, User, UserRole } from '../../core/records';
import { userRoleLabel } from './records';
import {
  canAdjustPermissions,
  canManageUser,
  canResetPassword,
  canSetApprovalPin,
  canToggleActive,
  storeLabel,
  storeOptions,
  type UserDraft,
} from './rules';

export interface RowHandlers {
  onEdit: (user: User) => void;
  onPermissions: (user: User) => void;
  onPin: (user: User) => void;
  onReset: (user: User) => void;
  onToggleActive: (user: User) => void;
}

export interface UsersTableProps extends RowHandlers {
  users: readonly User[];
  stores: readonly Store[];
  actor: User | null;
  busy: boolean;
  // The row in edit mode and its fields.
  editing: { id: string; draft: UserDraft } | null;
  roles: readonly UserRole[];
  onDraft: (draft: UserDraft) => void;
  onSave: () => void;
  onCancel: () => void;
  // Until the first reply.
  loading?: boolean;
}

export function UsersTable(props: UsersTableProps) {
  const { users, stores, editing } = props;
  if (users.length === 0)
    return (
      <p className="text-muted mb-0" aria-busy={props.loading || undefined}>
        {props.loading ? <ListLoading /> : 'Aucun utilisateur.'}
      </p>
    );
  return (
    <div className="table-responsive">
      <table className="table table-hover align-middle mb-0">
        <thead className="table-light">
          <tr>
            <th>Nom</th>
            <th>Téléphone</th>
            <th>Rôle</th>
            <th>Magasin</th>
            <th>Statut</th>
            <th>Fiche paie</th>
            <th className="text-end">Actions</th>
          </tr>
        </thead>
        <tbody>
          {users.map((user) =>
            editing?.id === user.id ? (
              <EditRow key={user.id} user={user} {...props} draft={editing.draft} />
            ) : (
              <tr key={user.id} data-testid={'user-row-' + user.id}>
                <td>{user.full_name}</td>
                <td>{user.phone}</td>
                <td>{userRoleLabel(user.role)}</td>
                <td>{storeLabel(user.store_id, stores)}</td>
                <td>
                  {user.is_active !== false ? (
                    <span className="badge bg-success-subtle text-success">Actif</span>
                  ) : (
                    <span className="badge bg-secondary-subtle text-secondary">Inactif</span>
                  )}
                </td>
                <td>{user.employee_id ? <span className="badge bg-info-subtle text-info">rattachée</span> : '—'}</td>
                <td className="text-end">
                  <UserRowMenu user={user} {...props} />
                </td>
              </tr>
            ),
          )}
        </tbody>
      </table>
    </div>
  );
}

type Rule = (actor: User | null, target: User) => boolean;

// The entries of a row's menu, in their order; each is offered when its rule lets the actor act on the row.
const ROW_ENTRIES: { rule: Rule; icon: string; tone: string; label: string; handler: keyof RowHandlers }[] = [
  { rule: canManageUser, icon: 'ri-pencil-line', tone: 'primary', label: 'Modifier', handler: 'onEdit' },
  { rule: canAdjustPermissions, icon: 'ri-key-2-line', tone: 'info', label: 'Accès détaillés', handler: 'onPermissions' },
  { rule: canSetApprovalPin, icon: 'ri-lock-password-line', tone: 'warning', label: "PIN d'autorisation", handler: 'onPin' },
  { rule: canResetPassword, icon: 'ri-key-line', tone: 'warning', label: 'Réinitialiser le mot de passe', handler: 'onReset' },
];

function UserRowMenu({ user, actor, busy, ...on }: { user: User; actor: User | null; busy: boolean } & RowHandlers) {
  const active = user.is_active !== false;
  const toggle = active
    ? { icon: 'ri-forbid-line', tone: 'danger', label: 'Désactiver' }
    : { icon: 'ri-checkbox-circle-line', tone: 'success', label: 'Activer' };
  return (
    <RowActions>
      {ROW_ENTRIES.filter((entry) => entry.rule(actor, user)).map(({ handler, icon, tone, label }) => (
        <RowActionItem key={handler} icon={icon} tone={tone} label={label} disabled={busy} onClick={() => on[handler](user)} />
      ))}
      {canToggleActive(actor, user) && <RowActionItem {...toggle} disabled={busy} onClick={() => on.onToggleActive(user)} />}
    </RowActions>
  );
}

function EditRow({
  user,
  stores,
  actor,
  roles: grantable,
  draft,
  busy,
  onDraft,
  onSave,
  onCancel,
}: { user: User; draft: UserDraft } & UsersTableProps) {
  // Nobody changes their own role: their own row offers only the role they have.
  const roles = user.id === actor?.id ? [] : grantable;
  // A role the page cannot give (a client account, or one above the acting user) still shows as it is.
  const roleChoices: string[] = roles.includes(draft.role as UserRole) ? [...roles] : [draft.role, ...roles];
  const given = new Set<string>(roles);
  return (
    <tr data-testid={'user-row-' + user.id}>
      <td>
        <TextInput
          className="form-control-sm"
          aria-label="Nom"
          value={draft.fullName}
          onChange={(fullName) => onDraft({ ...draft, fullName })}
        />
      </td>
      <td>{user.phone}</td>
      <td>
        <Select
          className="form-select-sm"
          aria-label="Rôle"
          value={draft.role}
          options={roleChoices.map((role) => ({ value: role, label: userRoleLabel(role), disabled: !given.has(role) }))}
          onChange={(role) => onDraft({ ...draft, role })}
        />
      </td>
      <td>
        <Select
          className="form-select-sm"
          aria-label="Magasin"
          value={draft.storeId}
          options={storeOptions(stores, draft.storeId)}
          onChange={(storeId) => onDraft({ ...draft, storeId })}
        />
      </td>
      <td>—</td>
      <td>—</td>
      <td className="text-end text-nowrap">
        <button
          type="button"
          className="btn btn-sm btn-soft-success me-1"
          title="Enregistrer"
          aria-label="Enregistrer"
          disabled={busy}
          onClick={onSave}
        >
          <i className="ri-check-line" />
        </button>
        <button type="button" className="btn btn-sm btn-soft-secondary" title="Annuler" aria-label="Annuler" disabled={busy} onClick={onCancel}>
          <i className="ri-close-line" />
        </button>
      </td>
    </tr>
  );
}
