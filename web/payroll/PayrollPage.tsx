// The payroll back office: five tabs over one set of data, loaded together, all or nothing.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../core/api';
import { Notices, PageTitle } from '../core/components';
import {
  fetchAdvances,
  fetchAttendance,
  fetchBonuses,
  fetchEmployees,
  fetchRubrics,
  fetchRuns,
  fetchStores,
  fetchTreasuryAccounts,
  fetchUsers,
} from './api';
import { AdvancesTab } from './AdvancesTab';
import { BonusesTab } from './BonusesTab';
import { EmployeesTab } from './EmployeesTab';
import { EMPTY_DATA, type PayrollData, type TabProps } from './page';
import { RubricsTab } from './RubricsTab';
import { RunsTab } from './RunsTab';

export { CONTRACTS, PAY_METHODS } from './records';

export const PAYROLL_TABS = [
  { key: 'employees', label: 'Employés' },
  { key: 'rubrics', label: 'Rubriques' },
  { key: 'bonuses', label: 'Primes & pointage' },
  { key: 'advances', label: 'Avances' },
  { key: 'runs', label: 'Cycles de paie' },
] as const;

type TabKey = (typeof PAYROLL_TABS)[number]['key'];

async function loadAll(): Promise<PayrollData> {
  const [employees, rubrics, bonuses, attendance, advances, runs, accounts, stores, users] = await Promise.all([
    fetchEmployees(),
    fetchRubrics(),
    fetchBonuses(),
    fetchAttendance(),
    fetchAdvances(),
    fetchRuns(),
    fetchTreasuryAccounts(),
    fetchStores(),
    fetchUsers(),
  ]);
  return { employees, rubrics, bonuses, attendance, advances, runs, accounts, stores, users };
}

export function PayrollPage() {
  const [data, setData] = useState<PayrollData>(EMPTY_DATA);
  const [tab, setTab] = useState<TabKey>('employees');
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);

  // A failed load leaves the previous data in place; only the latest load is shown.
  const lastLoad = useRef(0);
  const reload = useCallback(async () => {
    const mine = ++lastLoad.current;
    try {
      const loaded = await loadAll();
      if (mine === lastLoad.current) setData(loaded);
    } catch (e) {
      if (mine === lastLoad.current) setError(errorMessage(e));
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  const act = useCallback(
    async (call: () => Promise<unknown>, text: string) => {
      setBusy(true);
      setError('');
      setSuccess('');
      try {
        await call();
      } catch (e) {
        setError(errorMessage(e));
        return false;
      } finally {
        setBusy(false);
      }
      setSuccess(text);
      // The caller resets its form now, not once the lists are back: what is typed meanwhile stays.
      void reload();
      return true;
    },
    [reload],
  );

  const props: TabProps = { data, busy, act, fail: setError };

  return (
    <>
      <PageTitle title="Paie & primes" pageTitle="Finances" />
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <ul className="nav nav-tabs nav-tabs-custom mb-3" role="tablist">
        {PAYROLL_TABS.map((t) => (
          <li className="nav-item" key={t.key} role="presentation">
            <button
              type="button"
              role="tab"
              aria-selected={tab === t.key}
              className={'nav-link' + (tab === t.key ? ' active' : '')}
              onClick={() => setTab(t.key)}
            >
              {t.label}
            </button>
          </li>
        ))}
      </ul>
      {tab === 'employees' && <EmployeesTab {...props} />}
      {tab === 'rubrics' && <RubricsTab {...props} />}
      {tab === 'bonuses' && <BonusesTab {...props} />}
      {tab === 'advances' && <AdvancesTab {...props} />}
      {tab === 'runs' && <RunsTab {...props} />}
    </>
  );
}
