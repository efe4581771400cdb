import { AxiosError, AxiosHeaders } from 'axios';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from './api';
import { openApiPdf } from './apiDocuments';

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function refused(status: number, body: ArrayBuffer): AxiosError {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError('refusé', 'ERR_BAD_REQUEST', config, null, { status, statusText: '', headers: {}, config, data: body });
}

describe('openApiPdf', () => {
  it('shows the PDF from a typed blob and lets its address go a minute later', async () => {
    vi.useFakeTimers();
    vi.spyOn(api, 'get').mockResolvedValue({ data: new TextEncoder().encode('%PDF-1.7').buffer });
    const made: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => (made.push(blob as Blob), 'blob:http://localhost/1'));
    const revoked = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const onError = vi.fn();
    await openApiPdf('/suppliers/orders/1/purchase-order.pdf', onError);
    expect(made[0].type).toBe('application/pdf');
    expect(open).toHaveBeenCalledWith('blob:http://localhost/1', '_blank');
    vi.advanceTimersByTime(59_000);
    expect(revoked).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1_000);
    expect(revoked).toHaveBeenCalledWith('blob:http://localhost/1');
    expect(onError).not.toHaveBeenCalled();
  });

  it.each([
    ['the server’s own message, read from the bytes', JSON.stringify({ message: 'Aucune réception pour cette commande.' }), 'Aucune réception pour cette commande.'],
    ['the status’s text when the bytes are no JSON', 'pas du JSON', 'Ressource introuvable (404).'],
  ])('a refusal shows %s and opens nothing', async (_what, body, shown) => {
    vi.spyOn(api, 'get').mockRejectedValue(refused(404, new TextEncoder().encode(body).buffer as ArrayBuffer));
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const onError = vi.fn();
    await openApiPdf('/suppliers/orders/1/receipt-voucher.pdf', onError);
    expect(onError).toHaveBeenCalledWith(shown);
    expect(open).not.toHaveBeenCalled();
  });
});
