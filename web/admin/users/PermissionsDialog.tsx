// "Accès détaillés": one check box per permission, against the role's default.
import { Modal } from '../../core/components';
import type { UserPermissions } from './records';
import { differsFromDefault, type WantedPermissions } from './rules';

export interface PermissionsDialogProps {
  name: string;
  permissions: UserPermissions;
  wanted: WantedPermissions;
  busy: boolean;
  onToggle: (permission: string, granted: boolean) => void;
  onClose: () => void;
  onSave: () => void;
}

export function PermissionsDialog({ name, permissions, wanted, busy, onToggle, onClose, onSave }: PermissionsDialogProps) {
  const footer = (
    <>
      <button type="button" className="btn btn-light" onClick={onClose}>
        Annuler
      </button>
      <button type="button" className="btn btn-primary" disabled={busy} onClick={onSave}>
        Enregistrer les accès
      </button>
    </>
  );
  return (
    <Modal open onClose={onClose} title={'Accès détaillés — ' + name} footer={footer}>
      <div className="modal-body" data-testid="permissions-dialog">
        <p className="text-muted">Les permissions suivent le rôle par défaut ; cochez ou décochez pour les ajuster.</p>
        {Object.entries(permissions.catalog).map(([permission, label]) => {
          const id = 'permission-' + permission;
          const byDefault = permissions.role_defaults.includes(permission);
          return (
            <div key={permission} className="form-check d-flex align-items-center gap-2 mb-2" data-testid={id}>
              <input
                id={id}
                type="checkbox"
                className="form-check-input mt-0"
                checked={!!wanted[permission]}
                onChange={(e) => onToggle(permission, e.target.checked)}
              />
              <label className="form-check-label" htmlFor={id}>
                {label}
              </label>
              <span className="badge bg-light text-body">{byDefault ? 'défaut : accordé' : 'défaut : refusé'}</span>
              {differsFromDefault(permissions, wanted, permission) && (
                <span className="badge bg-warning-subtle text-warning">modifié</span>
              )}
            </div>
          );
        })}
      </div>
    </Modal>
  );
}
