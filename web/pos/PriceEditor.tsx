// A cart line's price with its pencil, the editor of a negotiated price, and the dialog that asks a
// manager's PIN for a price under the floor. They take only props: the register sends the calls.
import { useEffect, useRef } from 'react';
import { Alert, AmountInput, Modal, TextInput } from '../core/components';
import { formatGnf } from '../core/format';
import type { VariantInfo } from './catalogue/RegisterCatalogue';
import { pinReady, shownFloor } from './negotiation';
import { unitOf } from './rules';
import type { SaleItem } from './records';

export interface LinePriceProps {
  item: SaleItem;
  info: VariantInfo | undefined;
  editable: boolean;
  busy: boolean;
  saving: boolean;
  // The editor's values when it is open on this line.
  editing: { price: string; reason: string } | null;
  onOpen: () => void;
  onChange: (patch: { price?: string; reason?: string }) => void;
  onSubmit: () => void;
  onCancel: () => void;
}

export function LinePrice({ item, info, editable, busy, saving, editing, onOpen, onChange, onSubmit, onCancel }: LinePriceProps) {
  if (editing && editable) {
    const floor = shownFloor(info);
    return (
      <div className="d-flex flex-column gap-1 mt-1" data-testid="price-editor">
        <div className="d-flex gap-1">
          <AmountInput
            className="form-control form-control-sm"
            value={editing.price}
            onChange={(price) => onChange({ price })}
            placeholder="Prix unitaire"
            autoFocus
          />
          <TextInput
            type="text"
            className="form-control-sm"
            placeholder="Motif (optionnel)"
            value={editing.reason}
            onChange={(reason) => onChange({ reason })}
          />
        </div>
        <div className="d-flex align-items-center gap-1">
          <button type="button" className="btn btn-sm btn-success" disabled={saving || editing.price === ''} onClick={onSubmit}>
            {saving ? '...' : 'Valider'}
          </button>
          <button type="button" className="btn btn-sm btn-light" onClick={onCancel}>
            Annuler
          </button>
          {floor !== null && <span className="small text-muted ms-1">Plancher : {formatGnf(floor)}</span>}
        </div>
      </div>
    );
  }
  return (
    <div className="small text-muted">
      {formatGnf(item.unit_price)} / {unitOf(item, info)}
      {editable && (
        <button
          type="button"
          className="btn btn-link btn-sm p-0 ms-1 align-baseline pos-touch-extend"
          title="Modifier le prix"
          aria-label={'Modifier le prix : ' + item.label}
          disabled={busy || saving}
          onClick={onOpen}
        >
          <i className="ri-pencil-line" />
        </button>
      )}
    </div>
  );
}

export interface ApprovalDialogProps {
  price: string | null;
  pin: string;
  error: string;
  saving: boolean;
  onPin: (pin: string) => void;
  onCancel: () => void;
  onSubmit: () => void;
}

export function ApprovalDialog({ price, pin, error, saving, onPin, onCancel, onSubmit }: ApprovalDialogProps) {
  const input = useRef<HTMLInputElement>(null);
  const open = price !== null;
  useEffect(() => {
    if (open) input.current?.focus();
  }, [open]);
  const ready = pinReady(pin) && !saving;
  return (
    <Modal
      open={open}
      onClose={onCancel}
      title="Approbation gérant requise"
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onCancel}>
            Annuler
          </button>
          <button type="button" className="btn btn-primary" disabled={!ready} onClick={onSubmit}>
            {saving ? '...' : 'Valider le PIN'}
          </button>
        </>
      }
    >
      <div className="modal-body">
        <p>
          {'Le prix proposé (' + formatGnf(price) + ") est sous le prix plancher. PIN d'un gérant ou d'un admin requis."}
        </p>
        {error && (
          <Alert key={error} tone="danger" testId="approval-error">
            {error}
          </Alert>
        )}
        <TextInput
          ref={input}
          type="password"
          placeholder="PIN gérant"
          aria-label="PIN du gérant"
          autoComplete="off"
          value={pin}
          onChange={onPin}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && ready) onSubmit();
          }}
        />
      </div>
    </Modal>
  );
}
