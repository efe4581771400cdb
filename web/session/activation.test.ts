import { describe, expect, it } from 'vitest';
import { explainActivationError } from './activation';

describe('explainActivationError', () => {
  it('leaves other messages as they are', () => {
    expect(explainActivationError('Serveur central injoignable.', 'https://c.zelko.gn')).toBe(
      'Serveur central injoignable.',
    );
  });

  it('explains refused credentials, naming the host without scheme or path', () => {
    const text = explainActivationError('IDENTIFIANTS INVALIDES.', 'https://central.zelko.gn/api/');
    expect(text).toBe(
      'IDENTIFIANTS INVALIDES. Le serveur central.zelko.gn a refusé ce téléphone et ce mot de passe : vérifiez-les ' +
        "(téléphone avec l'indicatif, ex. +224…). Si c'est bien le bon compte, ce numéro est peut-être utilisé par " +
        'deux comptes avec le même mot de passe : contactez ZELKO (support@zelko.gn).',
    );
  });

  it('names the address as typed when it cannot be parsed', () => {
    expect(explainActivationError('Identifiants invalides', 'central sans schéma')).toContain(
      'Le serveur central sans schéma a refusé',
    );
  });
});
