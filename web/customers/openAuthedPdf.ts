// A PDF of the local server fetched with the stored access token and handed to the document viewer.
// It does not go through the API client: an expired token is not refreshed here.
import { getAccessToken } from '../core/api';
import { openDocumentBlob } from '../core/documents';

export const PDF_FAILED = "Impossible d'ouvrir le document.";

export async function openAuthedPdf(url: string, onError: (message: string) => void): Promise<void> {
  const token = getAccessToken();
  try {
    const reply = await fetch(url, token ? { headers: { Authorization: 'Bearer ' + token } } : {});
    if (!reply.ok) {
      onError(PDF_FAILED);
      return;
    }
    openDocumentBlob(await reply.blob());
  } catch {
    onError(PDF_FAILED);
  }
}
