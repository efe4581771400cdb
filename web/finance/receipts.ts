// The receipts of ledger entries, shared by the ledger and the third party's page: the PDF, and its
// sending by WhatsApp, during which that entry's action waits while the others stay usable.
import { useCallback, useState } from 'react';
import { errorMessage } from '../core/api';
import { fetchLedgerReceipt, sendLedgerReceipt } from './api';
import { RECEIPT_UNAVAILABLE, showPdf } from './documents';
import type { PageState } from './usePage';

export function useLedgerReceipts(page: Pick<PageState, 'fail' | 'succeed' | 'clear'>) {
  const { fail, succeed, clear } = page;
  const [sending, setSending] = useState<ReadonlySet<string>>(new Set());

  const open = useCallback(
    (entryId: string) => {
      fail('');
      void showPdf(() => fetchLedgerReceipt(entryId), fail, RECEIPT_UNAVAILABLE, true);
    },
    [fail],
  );

  const send = useCallback(
    async (entryId: string) => {
      clear();
      setSending((was) => new Set(was).add(entryId));
      try {
        await sendLedgerReceipt(entryId);
        succeed('Reçu envoyé par WhatsApp.');
      } catch (e) {
        fail(errorMessage(e));
      } finally {
        setSending((was) => {
          const left = new Set(was);
          left.delete(entryId);
          return left;
        });
      }
    },
    [clear, fail, succeed],
  );

  return { sending, open, send };
}
