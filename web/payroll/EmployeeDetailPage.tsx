// The file of one employee: the profile card on the left, five tabs of its records on the right.
import { useCallback, useEffect, useState } from 'react';
import { Link, useParams } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { PageTitle } from '../core/components';
import { fetchEmployee } from './api';
import { EmployeeProfileCard } from './EmployeeProfileCard';
import { EmployeeAdvancesTab, EmployeeAttendanceTab, EmployeeBonusesTab, EmployeePayslipsTab, EmployeeRubricsTab } from './EmployeeTabs';
import type { Employee } from './records';

export const EMPLOYEE_TABS = [
  { key: 'payslips', label: 'Historique de paie' },
  { key: 'bonuses', label: 'Primes' },
  { key: 'advances', label: 'Avances' },
  { key: 'attendance', label: 'Pointage' },
  { key: 'rubrics', label: 'Rubriques' },
] as const;

type TabKey = (typeof EMPLOYEE_TABS)[number]['key'];

export function EmployeeDetailPage() {
  const { employeeId = '' } = useParams();
  const [employee, setEmployee] = useState<Employee | null>(null);
  const [error, setError] = useState('');
  const [tab, setTab] = useState<TabKey>('payslips');

  const load = useCallback(async () => {
    try {
      setEmployee(await fetchEmployee(employeeId));
      setError('');
    } catch (e) {
      setError(errorMessage(e));
    }
  }, [employeeId]);

  useEffect(() => {
    void load();
  }, [load]);

  const title = (text: string) => <PageTitle title={text} pageTitle="Paie & primes" parentTo="/payroll" />;
  if (error)
    return (
      <>
        {title('Employé')}
        <div className="alert alert-danger">{error}</div>
      </>
    );
  if (!employee)
    return (
      <>
        {title('Employé')}
        <p className="text-muted">Chargement…</p>
      </>
    );
  return (
    <>
      {title(employee.name)}
      <Link to="/payroll" className="btn btn-light mb-3">
        <i className="ri-arrow-left-line me-1" />
        Retour à la paie
      </Link>
      <div className="row">
        <div className="col-lg-4">
          <EmployeeProfileCard key={JSON.stringify(employee)} employee={employee} onSaved={() => void load()} />
        </div>
        <div className="col-lg-8">
          <ul className="nav nav-tabs nav-tabs-custom mb-3" role="tablist">
            {EMPLOYEE_TABS.map((t) => (
              <li className="nav-item" key={t.key} role="presentation">
                <button type="button" role="tab" aria-selected={tab === t.key} className={'nav-link' + (tab === t.key ? ' active' : '')} onClick={() => setTab(t.key)}>
                  {t.label}
                </button>
              </li>
            ))}
          </ul>
          {tab === 'payslips' && <EmployeePayslipsTab employeeId={employee.id} />}
          {tab === 'bonuses' && <EmployeeBonusesTab employeeId={employee.id} />}
          {tab === 'advances' && <EmployeeAdvancesTab employeeId={employee.id} />}
          {tab === 'attendance' && <EmployeeAttendanceTab employeeId={employee.id} />}
          {tab === 'rubrics' && <EmployeeRubricsTab employeeId={employee.id} />}
        </div>
      </div>
    </>
  );
}
