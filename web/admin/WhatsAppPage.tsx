// The WhatsApp account: its settings with a write-only token, a test message to a customer who
// accepted WhatsApp, and the log of every message sent or simulated.
import { useCallback, useEffect, useMemo, useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import { Alert, Card, CheckField, Field, Notices, PageTitle, SearchSelect, TextAreaField, TextField } from '../core/components';
import { fetchMessageLog, fetchMessagingConfig, fetchMessagingCustomers, saveMessagingConfig, sendTestMessage } from './api';
import { MessageLogTable } from './MessageLogTable';
import type { MessageLogEntry, MessagingConfig, MessagingCustomer } from './records';
import {
  CHOOSE_CUSTOMER,
  DEFAULT_TEST_MESSAGE,
  messagingBody,
  messagingForm,
  recipientOptions,
  tokenLabel,
  tokenPlaceholder,
  type MessagingForm,
} from './whatsapp';

export function WhatsAppPage() {
  const [config, setConfig] = useState<MessagingConfig | null>(null);
  const [form, setForm] = useState<MessagingForm | null>(null);
  const [token, setToken] = useState('');
  const [log, setLog] = useState<MessageLogEntry[]>([]);
  const [customers, setCustomers] = useState<MessagingCustomer[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [customerId, setCustomerId] = useState('');
  const [text, setText] = useState(DEFAULT_TEST_MESSAGE);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');

  // The three reads go together; a failure of one shows and leaves the others' data.
  const load = useCallback(async () => {
    const [c, m, people] = await Promise.allSettled([
      fetchMessagingConfig(),
      fetchMessageLog(),
      fetchMessagingCustomers(),
    ]);
    if (c.status === 'fulfilled') {
      setConfig(c.value);
      setForm(messagingForm(c.value));
    }
    if (m.status === 'fulfilled') setLog(m.value);
    if (people.status === 'fulfilled') setCustomers(people.value);
    const failed = [c, m, people].find((r) => r.status === 'rejected');
    if (failed && failed.status === 'rejected') setError(errorMessage(failed.reason));
    setLoaded(true);
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const options = useMemo(() => recipientOptions(customers), [customers]);

  async function onSave(event: FormEvent) {
    event.preventDefault();
    if (!form) return;
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      const saved = await saveMessagingConfig(messagingBody(form, token));
      setConfig(saved);
      setForm(messagingForm(saved));
      setToken('');
      setSuccess('Configuration enregistrée.');
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  async function onSend(event: FormEvent) {
    event.preventDefault();
    if (customerId === '') {
      setSuccess('');
      setError(CHOOSE_CUSTOMER);
      return;
    }
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      await sendTestMessage(customerId, text);
      setSuccess('Message envoyé (ou simulé).');
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
    // The log shows the new row, whether the send went out or failed.
    await load();
  }

  const set = <K extends keyof MessagingForm>(key: K, value: MessagingForm[K]) =>
    setForm((f) => (f ? { ...f, [key]: value } : f));

  return (
    <>
      <PageTitle title="WhatsApp" pageTitle="Administration" />
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      {config && !config.enabled && (
        <Alert tone="info" testId="whatsapp-simulation">
          Mode <b>simulation</b> : aucun message n'est réellement envoyé. Renseignez l'identifiant du numéro et le jeton
          Meta, puis activez.
        </Alert>
      )}
      <div className="row">
        <div className="col-lg-6">
          <Card title="Configuration WhatsApp Business (Meta Cloud API)">
            {form && config ? (
              <form onSubmit={onSave}>
                <TextField
                  id="wa-business-name"
                  label="Nom affiché (entreprise)"
                  value={form.business_name}
                  onChange={(v) => set('business_name', v)}
                />
                <TextField
                  id="wa-phone-number-id"
                  label="Identifiant du numéro (phone_number_id)"
                  value={form.phone_number_id}
                  onChange={(v) => set('phone_number_id', v)}
                />
                <TextField
                  id="wa-country-code"
                  label="Indicatif pays"
                  value={form.default_country_code}
                  onChange={(v) => set('default_country_code', v)}
                />
                <TextField
                  id="wa-token"
                  type="password"
                  autoComplete="new-password"
                  label={tokenLabel(config.has_token)}
                  placeholder={tokenPlaceholder(config.has_token)}
                  value={token}
                  onChange={setToken}
                />
                <CheckField
                  id="wa-enabled"
                  toggle
                  label="Activer l'envoi réel (sinon simulation)"
                  checked={form.enabled}
                  onChange={(on) => set('enabled', on)}
                />
                <button type="submit" className="btn btn-primary" disabled={busy}>
                  Enregistrer
                </button>
              </form>
            ) : (
              !loaded && <span role="status">Chargement…</span>
            )}
          </Card>
        </div>
        <div className="col-lg-6">
          <Card title="Envoyer un message de test">
            <form onSubmit={onSend}>
              <Field label="Client (doit avoir donné son accord WhatsApp)" htmlFor="wa-customer">
                <SearchSelect
                  id="wa-customer"
                  value={customerId}
                  onChange={setCustomerId}
                  options={options}
                  placeholder="Rechercher un client…"
                />
              </Field>
              <TextAreaField id="wa-text" label="Message" rows={3} value={text} onChange={setText} />
              <button type="submit" className="btn btn-success" disabled={busy}>
                Envoyer
              </button>
            </form>
          </Card>
        </div>
      </div>
      <MessageLogTable entries={log} loading={!loaded} />
    </>
  );
}
