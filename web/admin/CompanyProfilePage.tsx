// The company profile: identity, modules, business settings, document formats and images. Each
// card saves on its own with one partial update, then the whole profile is read again. The page is
// long: what a save says shows beside the card that was saved, not at the top, out of sight.
import { useCallback, useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { useAuth } from '../core/auth';
import { Alert, PageTitle } from '../core/components';
import type { TenantProfile } from '../core/records';
import { fetchTenantProfile, patchTenantProfile, uploadTenantImage } from './api';
import { IdentityCard } from './company/IdentityCard';
import { ImageCards } from './company/ImageCards';
import { FormatsCard, ModulesCard } from './company/ModulesCard';
import { imageProblem, settingsFields, type Checked, type SettingsFields } from './company/profile';
import { SettingsCards, type SettingsCard } from './company/SettingsCards';
import type { TenantImageKind, TenantProfilePatch } from './records';

const TITLE = 'Profil Entreprise';

// Where the messages show: at the top (loading), or beside the card whose save they answer.
type Place = 'top' | 'identity' | 'modules' | 'formats' | SettingsCard;

export function CompanyProfilePage() {
  const { refreshUser } = useAuth();
  const [profile, setProfile] = useState<TenantProfile | null>(null);
  const [fields, setFields] = useState<SettingsFields | null>(null);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [place, setPlace] = useState<Place>('top');
  const [busyCards, setBusyCards] = useState<ReadonlySet<SettingsCard>>(new Set());
  const [modulesBusy, setModulesBusy] = useState(false);

  // Every card's fields take the profile's values again, unsaved edits of other cards included.
  const load = useCallback(async () => {
    const p = await fetchTenantProfile();
    setProfile(p);
    setFields(settingsFields(p));
  }, []);

  useEffect(() => {
    load().catch((e: unknown) => setError(errorMessage(e)));
  }, [load]);

  const clearAlerts = () => {
    setError('');
    setSuccess('');
  };

  const identityProblem = (problem: string) => {
    setPlace('identity');
    setError(problem);
  };

  async function saveIdentity(patch: TenantProfilePatch): Promise<boolean> {
    clearAlerts();
    setPlace('identity');
    try {
      await patchTenantProfile(patch);
      await load();
      setSuccess('Profil mis à jour.');
      return true;
    } catch (e) {
      setError(errorMessage(e));
      return false;
    }
  }

  async function saveCard(card: SettingsCard, checked: Checked, done: string) {
    clearAlerts();
    setPlace(card);
    if ('problem' in checked) {
      setError(checked.problem);
      return;
    }
    setBusyCards((was) => new Set(was).add(card));
    try {
      await patchTenantProfile(checked.patch);
      await load();
      setSuccess(done);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusyCards((was) => {
        const next = new Set(was);
        next.delete(card);
        return next;
      });
    }
  }

  // The session carries the module states: refreshing it brings the menus in line at once.
  async function saveModules(card: 'modules' | 'formats', patch: TenantProfilePatch, done: string) {
    setModulesBusy(true);
    clearAlerts();
    setPlace(card);
    try {
      await patchTenantProfile(patch);
      await load();
      await refreshUser();
      setSuccess(done);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setModulesBusy(false);
    }
  }

  async function upload(kind: TenantImageKind, file: File) {
    const problem = imageProblem(file);
    if (problem) throw new Error(problem);
    await uploadTenantImage(kind, file);
    await load();
  }

  const alerts = (
    <div data-testid="company-messages">
      {success && (
        <Alert tone="success" onClose={() => setSuccess('')}>
          {success}
        </Alert>
      )}
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
    </div>
  );
  const shownAt = (where: Place) => (place === where && (error || success) ? alerts : null);

  if (!profile || !fields) {
    return (
      <>
        <PageTitle title={TITLE} />
        {error ? alerts : <p className="text-muted">Chargement…</p>}
      </>
    );
  }

  return (
    <>
      <PageTitle title={TITLE} />
      {shownAt('top')}
      <div className="d-flex flex-column gap-3 company-profile">
        {shownAt('identity')}
        <IdentityCard profile={profile} onSave={saveIdentity} onProblem={identityProblem} onClearAlerts={clearAlerts} />
        {shownAt('modules')}
        <ModulesCard profile={profile} busy={modulesBusy} onSave={(patch, done) => void saveModules('modules', patch, done)} />
        <SettingsCards
          fields={fields}
          onChange={setFields}
          busy={busyCards}
          onSave={(card, checked, done) => void saveCard(card, checked, done)}
          noticeFor={(card) => shownAt(card)}
        />
        {shownAt('formats')}
        <FormatsCard profile={profile} busy={modulesBusy} onSave={(patch, done) => void saveModules('formats', patch, done)} />
        <ImageCards profile={profile} onUpload={upload} />
      </div>
    </>
  );
}
