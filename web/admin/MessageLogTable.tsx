// The log of every message sent or simulated, newest first as the server gives it.
import { DataTable, type DataTableColumn } from '../core/components';
import { formatDateTime, labelOf, MESSAGE_STATUS_LABELS, messageStatusBadge } from '../core/vocabulary';
import type { MessageLogEntry } from './records';
import { logSearchText } from './whatsapp';

export interface MessageLogTableProps {
  entries: MessageLogEntry[];
  loading: boolean;
}

const COLUMNS: DataTableColumn<MessageLogEntry>[] = [
  { key: 'date', header: 'Date', render: (m) => formatDateTime(m.created_at) },
  { key: 'to', header: 'Destinataire', render: (m) => '+' + m.to_phone },
  { key: 'type', header: 'Type', render: (m) => m.doc_type },
  {
    key: 'status',
    header: 'Statut',
    render: (m) => <span className={messageStatusBadge(m.status)}>{labelOf(MESSAGE_STATUS_LABELS, m.status)}</span>,
  },
  {
    key: 'content',
    header: 'Contenu',
    render: (m) =>
      m.error ? <span className="text-danger">{m.error}</span> : <span className="text-muted">{m.body}</span>,
  },
];

export function MessageLogTable({ entries, loading }: MessageLogTableProps) {
  return (
    <DataTable
      title={'Journal des envois (' + entries.length + ')'}
      columns={COLUMNS}
      rows={entries}
      rowKey={(m) => m.id}
      searchAccessor={logSearchText}
      emptyText="Aucun message envoyé."
      loading={loading}
    />
  );
}
