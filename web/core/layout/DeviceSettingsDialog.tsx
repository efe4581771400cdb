// "Réglages du poste": the settings of this device, whoever is signed in.
import { useEffect, useState, type ComponentType } from 'react';
import { AUTO_LOCK_CHOICES, autoLockLabel, getAutoLockMinutes, setAutoLockMinutes } from '../auth';
import { Modal, SelectField } from '../components';
import { isDesktopShell } from '../desktop';

interface Props {
  open: boolean;
  onClose: () => void;
  // Given by web/app from the ticket printing.
  TicketPrinterPanel?: ComponentType;
}

const LOCK_OPTIONS = AUTO_LOCK_CHOICES.map((choice) => ({ value: choice, label: autoLockLabel(choice) }));

export function DeviceSettingsDialog({ open, onClose, TicketPrinterPanel }: Props) {
  const [minutes, setMinutes] = useState(getAutoLockMinutes);

  useEffect(() => {
    if (open) setMinutes(getAutoLockMinutes());
  }, [open]);

  return (
    <Modal
      open={open}
      onClose={onClose}
      title="Réglages du poste"
      footer={
        <button type="button" className="btn btn-light" onClick={onClose}>
          Fermer
        </button>
      }
    >
      <div className="modal-body" data-testid="poste-settings">
        <p className="text-muted">Ces réglages valent pour cet appareil, quelle que soit la personne connectée.</p>
        {TicketPrinterPanel && <TicketPrinterPanel />}
        {isDesktopShell() && (
          <div className="border rounded p-3 mt-3" data-testid="lock-settings">
            <h6 className="mb-2">
              <i className="ri-lock-2-line me-1" />
              Verrouillage automatique
            </h6>
            <p className="text-muted small">
              Après ce temps sans utilisation, l'écran se verrouille et le mot de passe (ou le code PIN) est demandé
              pour reprendre. Le travail en cours est conservé. Le verrouillage ne peut pas être désactivé.
            </p>
            <SelectField
              label="Verrouiller après"
              id="auto-lock-minutes"
              value={minutes}
              options={LOCK_OPTIONS}
              onChange={(value) => {
                setMinutes(value);
                setAutoLockMinutes(value);
              }}
            />
          </div>
        )}
      </div>
    </Modal>
  );
}
