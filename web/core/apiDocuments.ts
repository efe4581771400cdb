// PDFs of the local server opened in the document viewer: through the API client, or fetched with
// the stored token. Apart from documents.tsx, which the PDF viewer's own page loads without the client.
import { api, errorMessage, getAccessToken } from './api';
import { openDocumentBlob, openDocumentUrl } from './documents';

// A PDF of the API fetched through the client (the token renewed as for any call), shown in the
// viewer; its object URL is let go a minute later. A failure is the page's error.
export async function openApiPdf(path: string, onError: (message: string) => void): Promise<void> {
  try {
    const reply = await api.get<ArrayBuffer>(path, { responseType: 'arraybuffer' });
    const url = URL.createObjectURL(new Blob([reply.data], { type: 'application/pdf' }));
    openDocumentUrl(url);
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  } catch (e) {
    onError(errorMessage(withJsonBody(e)));
  }
}

// A refused PDF call answers the usual JSON error, which came in as bytes.
function withJsonBody(error: unknown): unknown {
  const response = (error as { response?: { data?: unknown } } | null)?.response;
  if (response && Object.prototype.toString.call(response.data) === '[object ArrayBuffer]') {
    try {
      response.data = JSON.parse(new TextDecoder().decode(response.data as ArrayBuffer));
    } catch {
      // Not JSON: the status's own text is shown.
    }
  }
  return error;
}

// A PDF fetched with the stored token on a path under /api/v1, shown in the viewer. Resolves false,
// having opened nothing, when the request fails or its reply is not a success.
export async function openTokenPdf(path: string): Promise<boolean> {
  const token = getAccessToken();
  try {
    const reply = await fetch(path, token ? { headers: { Authorization: 'Bearer ' + token } } : {});
    if (!reply.ok) return false;
    openDocumentBlob(await reply.blob());
    return true;
  } catch {
    return false;
  }
}
