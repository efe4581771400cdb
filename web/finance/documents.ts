// Opening a finance PDF in the document viewer, and the texts of its failures.
import { errorMessage, isNetworkError } from '../core/api';
import { openDocumentBlob } from '../core/documents';

export const RECEIPT_UNAVAILABLE = 'Reçu indisponible.';
export const STATEMENT_FAILED = "Impossible d'ouvrir le relevé.";
export const EXPENSE_RECEIPT_FAILED = "Impossible d'ouvrir le reçu.";

// A refusal of the server shows `refused`; a network failure shows `refused` too, or its own
// message when `ownNetworkText` (the receipts of ledger entries).
export async function showPdf(load: () => Promise<Blob>, fail: (message: string) => void, refused: string, ownNetworkText = false): Promise<void> {
  let blob: Blob;
  try {
    blob = await load();
  } catch (e) {
    fail(ownNetworkText && isNetworkError(e) ? errorMessage(e) : refused);
    return;
  }
  openDocumentBlob(blob);
}
