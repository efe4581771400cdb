// The WhatsApp page's rules: what the settings form sends, how the token field reads, who may
// receive a test message.
import type { SearchSelectOption } from '../core/components';
import type { MessageLogEntry, MessagingConfig, MessagingConfigBody, MessagingCustomer } from './records';

export const DEFAULT_TEST_MESSAGE = 'Bonjour, votre document est disponible.';
export const CHOOSE_CUSTOMER = 'Choisissez un client.';

// The form edits the loaded settings; the token has its own field, which starts empty.
export interface MessagingForm {
  business_name: string;
  phone_number_id: string;
  default_country_code: string;
  enabled: boolean;
}

export function messagingForm(config: MessagingConfig): MessagingForm {
  return {
    business_name: config.business_name ?? '',
    phone_number_id: config.phone_number_id ?? '',
    default_country_code: config.default_country_code,
    enabled: config.enabled,
  };
}

// The token goes only when one was typed: an empty field keeps the stored one.
export function messagingBody(form: MessagingForm, token: string): MessagingConfigBody {
  const body: MessagingConfigBody = {
    business_name: form.business_name.trim() === '' ? null : form.business_name,
    phone_number_id: form.phone_number_id.trim() === '' ? null : form.phone_number_id,
    default_country_code: form.default_country_code,
    enabled: form.enabled,
  };
  if (token !== '') body.access_token = token;
  return body;
}

export function tokenLabel(hasToken: boolean): string {
  return "Jeton d'accès permanent" + (hasToken ? ' (déjà configuré)' : '');
}

export function tokenPlaceholder(hasToken: boolean): string {
  return hasToken ? '•••••••• (laisser vide pour garder)' : 'Coller le token Meta';
}

// Only customers who accepted WhatsApp are offered.
export function recipientOptions(customers: MessagingCustomer[]): SearchSelectOption[] {
  return customers.filter((c) => c.whatsapp_opt_in).map((c) => ({ value: c.id, label: c.full_name, hint: c.phone }));
}

export function logSearchText(entry: MessageLogEntry): string {
  return [entry.to_phone, entry.doc_type, entry.status, entry.body ?? ''].join(' ');
}
