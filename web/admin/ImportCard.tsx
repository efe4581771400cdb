// One card of the data import: its download, its file field and import, its own result and errors.
import { useRef, useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import { Alert, Card } from '../core/components';
import { saveBlob } from '../core/downloads';
import { downloadImportFile, uploadImportFile } from './api';
import { errorRowText, importLabel, resultText, type ImportDomain } from './dataImport';
import type { ImportResult } from './records';

export interface ImportCardProps {
  domain: ImportDomain;
}

export function ImportCard({ domain }: ImportCardProps) {
  const [file, setFile] = useState<File | null>(null);
  const [error, setError] = useState('');
  const [result, setResult] = useState<ImportResult | null>(null);
  const [downloading, setDownloading] = useState(false);
  const [importing, setImporting] = useState(false);
  const [progress, setProgress] = useState<number | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const fieldId = 'import-file-' + domain.key;

  async function onDownload() {
    setDownloading(true);
    try {
      saveBlob(await downloadImportFile(domain.downloadPath), domain.downloadName);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setDownloading(false);
    }
  }

  async function onImport(event: FormEvent) {
    event.preventDefault();
    if (!file) return;
    setError('');
    setResult(null);
    setImporting(true);
    setProgress(0);
    try {
      setResult(await uploadImportFile(domain.uploadPath, file, setProgress));
      setFile(null);
      if (input.current) input.current.value = '';
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setImporting(false);
      setProgress(null);
    }
  }

  return (
    <Card title={domain.title} className="h-100">
      <p className="small text-muted">{domain.description}</p>
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      {result && (
        <div className="alert alert-success" role="status">
          {resultText(result)}
        </div>
      )}
      {result && result.errors.length > 0 && (
        <div className="table-responsive mb-3">
          <table className="table table-sm mb-0">
            <thead>
              <tr>
                <th scope="col">Ligne</th>
                <th scope="col">Erreur</th>
              </tr>
            </thead>
            <tbody>
              {result.errors.map((e, i) => (
                <tr key={i}>
                  <td>{errorRowText(e)}</td>
                  <td className="text-danger">{e.message}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <button type="button" className="btn btn-soft-primary mb-3" disabled={downloading} onClick={() => void onDownload()}>
        <i className="ri-download-2-line me-1" aria-hidden="true" />
        {downloading ? 'Téléchargement…' : domain.downloadLabel}
      </button>
      <form onSubmit={(e) => void onImport(e)}>
        <div className="mb-2">
          <label className="form-label" htmlFor={fieldId}>
            Fichier à importer
          </label>
          <input
            ref={input}
            id={fieldId}
            type="file"
            className="form-control"
            accept={domain.accept}
            onChange={(e) => setFile(e.target.files?.[0] ?? null)}
          />
        </div>
        <button type="submit" className="btn btn-primary" disabled={!file || importing}>
          {importLabel(progress, importing)}
        </button>
      </form>
    </Card>
  );
}
