// Pieces the distribution screens share: badges, progress bars, the page's messages kept in sight,
// the dialogs the order page draws over itself, and the PDF opener.
import { useEffect, useId, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { openApiPdf } from '../core/apiDocuments';
import { Notices, trapTab, useDialogFocus } from '../core/components';
import { markModalOpen } from '../core/components/bodyLock';
import type { BadgeLook } from './labels';

export function Badge({ look, title }: { look: BadgeLook; title?: string }) {
  return (
    <span className={look.className} title={title}>
      {look.label}
    </span>
  );
}

// A thin bar under its percentage: the delivered share, or what the stock covers. Its fixed look is
// in classes: a list draws two a row, and each inline style property is set one by one on mount.
export function PercentBar({ pct, colour, animated, label }: { pct: number; colour: string; animated?: boolean; label: string }) {
  const width = Math.max(0, Math.min(100, pct));
  return (
    <div className="percent-bar">
      <div className="percent-bar-figure" style={animated ? { color: colour } : undefined}>
        {pct}%
      </div>
      <div role="progressbar" aria-label={label} aria-valuenow={pct} aria-valuemin={0} aria-valuemax={100} className="percent-bar-track">
        <div className={animated ? 'percent-bar-fill percent-bar-animated' : 'percent-bar-fill'} style={{ width: width + '%', background: colour }} />
      </div>
    </div>
  );
}

// The page's last failure and success; a new one is scrolled into view, so that a message caused
// by a form low on the page is seen where the page shows it.
export function PageNotices(props: { error: string; success: string; onCloseError: () => void; onCloseSuccess: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const { error, success } = props;
  useEffect(() => {
    if (error || success) ref.current?.scrollIntoView?.({ block: 'nearest' });
  }, [error, success]);
  return (
    <div ref={ref}>
      <Notices {...props} />
    </div>
  );
}

// A dialog the page draws over itself (the order page stacks two: its refund dialog above its
// delivery dialog). Escape and the close button close it; the focus goes in and stays in while open.
export function Overlay(props: {
  title: ReactNode;
  zIndex: number;
  size?: 'lg';
  onClose: () => void;
  children: ReactNode;
  footer: ReactNode;
}) {
  const closeRef = useRef(props.onClose);
  closeRef.current = props.onClose;
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  const container = useRef<HTMLDivElement>(null);
  useDialogFocus(true, box, container);
  useEffect(() => {
    const release = markModalOpen();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      release();
    };
  }, []);
  return createPortal(
    <div ref={container}>
      <div
        ref={box}
        className="modal d-block"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        style={{ background: 'rgba(0,0,0,.5)', zIndex: props.zIndex }}
        onKeyDown={(event) => trapTab(event, box.current)}
      >
        <div className={'modal-dialog modal-dialog-centered' + (props.size === 'lg' ? ' modal-lg' : '')}>
          <div className="modal-content">
            <div className="modal-header">
              <h5 className="modal-title" id={titleId}>
                {props.title}
              </h5>
              <button type="button" className="btn-close" aria-label="Fermer la fenêtre" onClick={() => closeRef.current()} />
            </div>
            <div className="modal-body">{props.children}</div>
            <div className="modal-footer">{props.footer}</div>
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}

// An API path's PDF in the document viewer; a failure is the caller's error.
export type PdfOpener = (path: string) => void;

export function pdfOpener(onError: (message: string) => void): PdfOpener {
  return (path) => void openApiPdf(path, onError);
}

export function Spinner() {
  return (
    <div className="d-flex justify-content-center py-5">
      <div className="spinner-border text-primary" role="status">
        <span className="visually-hidden">Chargement…</span>
      </div>
    </div>
  );
}
