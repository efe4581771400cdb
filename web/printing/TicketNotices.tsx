// What the cashier must know of a print that the shell could not confirm: shown over the page
// until closed, so the ticket is printed again only on purpose.
import { useEffect, useState } from 'react';
import { onTicketNotice } from './print';

export function TicketNotices() {
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => onTicketNotice(setMessage), []);
  if (!message) return null;
  return (
    <div className="position-fixed top-0 end-0 p-3" style={{ zIndex: 1090 }}>
      <div className="alert alert-warning d-flex align-items-start mb-0" role="alert" data-testid="ticket-notice">
        <i className="ri-printer-line me-2" />
        <span className="flex-grow-1">{message}</span>
        <button type="button" className="btn-close ms-2" aria-label="Fermer" onClick={() => setMessage(null)} />
      </div>
    </div>
  );
}
