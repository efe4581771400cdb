// The partial delivery of an order: the quantities to take out of the depot now, prefilled from the
// stock, and the employee who earns the distribution bonus.
import { quantityOf, quantityText } from '../core/quantity';
import { Overlay } from './parts';
import type { Employee, SalesOrder, SalesOrderItem } from './records';
import { coverPercent, deliveryRowTone, packagingEquivalent, packagingLabel, type DeliveryQuantities } from './rules';

export interface DeliveryDialogProps {
  order: SalesOrder;
  quantities: DeliveryQuantities;
  employeeId: string;
  employees: Employee[];
  busy: boolean;
  error: string;
  onCloseError: () => void;
  onQuantity: (itemId: string, text: string) => void;
  onEmployee: (id: string) => void;
  onClose: () => void;
  onSubmit: () => void;
}

function itemName(item: SalesOrderItem): string {
  return 'Quantité à livrer — ' + item.label + (item.packaging_name ? ' (' + item.packaging_name + ')' : '');
}

export function DeliveryDialog(props: DeliveryDialogProps) {
  const { order, quantities } = props;
  const lines = (order.items ?? []).filter((i) => quantityOf(i.remaining_qty) > 0n);
  return (
    <Overlay
      title={'Livraison partielle — ' + (order.reference ?? '')}
      zIndex={1055}
      size="lg"
      onClose={props.onClose}
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={props.onClose}>
            Annuler
          </button>
          <button type="button" className="btn btn-success" disabled={props.busy} onClick={props.onSubmit}>
            {props.busy ? 'Enregistrement…' : 'Valider la livraison partielle'}
          </button>
        </>
      }
    >
      {props.error && (
        <div className="alert alert-danger alert-dismissible" role="alert">
          {props.error}
          <button type="button" className="btn-close" aria-label="Fermer le message" onClick={props.onCloseError} />
        </div>
      )}
      <p className="text-muted">Quantités pré-remplies selon le stock disponible.</p>
      <div className="mb-3" style={{ maxWidth: 320 }}>
        <label className="form-label" htmlFor="delivery-employee">
          Livrée par (prime de distribution)
        </label>
        <select id="delivery-employee" className="form-select" value={props.employeeId} onChange={(e) => props.onEmployee(e.target.value)}>
          <option value="">— non applicable —</option>
          {props.employees
            .filter((e) => e.is_active)
            .map((e) => (
              <option key={e.id} value={e.id}>
                {e.name}
              </option>
            ))}
        </select>
      </div>
      <div className="table-responsive">
        <table className="table table-sm align-middle mb-0">
          <thead className="table-light">
            <tr>
              <th scope="col">Article</th>
              <th scope="col">Restant</th>
              <th scope="col">Stock dispo</th>
              <th scope="col">Qté livrée</th>
            </tr>
          </thead>
          <tbody>
            {lines.map((item) => {
              const remaining = quantityOf(item.remaining_qty);
              const available = quantityOf(item.available_qty);
              const tone = deliveryRowTone(item);
              const typed = quantities[item.id] ?? 0n;
              const label = packagingLabel(item);
              return (
                <tr key={item.id} style={{ background: `var(--bs-${tone}-bg-subtle)` }} data-testid="delivery-line">
                  <td>
                    {item.label}
                    {label && (
                      <span className="badge bg-light text-dark ms-2" data-testid="delivery-packaging">
                        {label}
                      </span>
                    )}
                  </td>
                  <td>
                    {quantityText(remaining)} {item.base_unit ?? ''}
                    <div className="small text-muted">{packagingEquivalent(remaining, item)}</div>
                  </td>
                  <td>
                    <strong className={`text-${tone}-emphasis`}>{quantityText(available)}</strong>
                    {available < remaining && <span className="small ms-1">({coverPercent(available, remaining)}%)</span>}
                  </td>
                  <td style={{ width: 130 }}>
                    <input
                      type="number"
                      className="form-control form-control-sm"
                      style={{ width: 130 }}
                      min={0}
                      step="any"
                      max={quantityText(remaining)}
                      aria-label={itemName(item)}
                      // A number, so that a value being typed ("5.") stays as typed while it reads the same.
                      value={Number(quantityText(typed))}
                      onChange={(e) => props.onQuantity(item.id, e.target.value)}
                    />
                    <div className="small text-muted">{packagingEquivalent(typed, item)}</div>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </Overlay>
  );
}
