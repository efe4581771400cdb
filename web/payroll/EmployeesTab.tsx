// Tab "Employés": create, list, edit, open the employee's page, assign rubrics.
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { AmountInput, Card, CheckField, DataTable, Modal } from '../core/components';
import { badgeClass } from '../core/format';
import { assignRubric, createEmployee, fetchEmployeeRubrics, removeEmployeeRubric, updateEmployee } from './api';
import { errorMessage } from '../core/api';
import { EmployeeFields } from './EmployeeFields';
import type { TabProps } from './page';
import { CONTRACTS, PAY_METHODS, choiceLabel, rubricKindLabel, type Employee, type EmployeeRubric } from './records';
import {
  EMPTY_EMPLOYEE,
  afterCreation,
  editFormOf,
  employeeBody,
  employeeEditBody,
  linkableUsers,
  payText,
  rubricAmountText,
  rubricsToOffer,
  type EmployeeEditForm,
} from './rules';

export function EmployeesTab({ data, busy, act, fail }: TabProps) {
  const navigate = useNavigate();
  const [form, setForm] = useState(EMPTY_EMPLOYEE);
  const [editing, setEditing] = useState<{ employee: Employee; form: EmployeeEditForm } | null>(null);
  const [rubricsOf, setRubricsOf] = useState<{ employee: Employee; list: EmployeeRubric[] } | null>(null);
  const [add, setAdd] = useState({ rubric_id: '', amount: '' });

  async function submit() {
    if (await act(() => createEmployee(employeeBody(form)), 'Employé ajouté.')) setForm(afterCreation(form));
  }

  async function save() {
    if (!editing) return;
    const { employee, form: f } = editing;
    if (await act(() => updateEmployee(employee.id, employeeEditBody(f)), 'Employé mis à jour.')) setEditing(null);
  }

  async function openRubrics(employee: Employee) {
    setAdd({ rubric_id: '', amount: '' });
    try {
      setRubricsOf({ employee, list: await fetchEmployeeRubrics(employee.id) });
    } catch (e) {
      fail(errorMessage(e));
    }
  }

  async function rubricCall(call: () => Promise<unknown>) {
    if (!rubricsOf) return;
    try {
      await call();
      setRubricsOf({ employee: rubricsOf.employee, list: await fetchEmployeeRubrics(rubricsOf.employee.id) });
      return true;
    } catch (e) {
      fail(errorMessage(e));
      return false;
    }
  }

  const offered = rubricsOf ? rubricsToOffer(data.rubrics, rubricsOf.list) : [];
  const chosen = data.rubrics.find((r) => r.id === add.rubric_id);

  return (
    <div className="row">
      <div className="col-lg-4">
        <Card title="Nouvel employé">
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void submit();
            }}
          >
            <EmployeeFields prefix="new-" form={form} onChange={setForm} stores={data.stores} users={linkableUsers(data.users)} creating />
            <button type="submit" className="btn btn-primary w-100" disabled={busy}>
              Ajouter
            </button>
          </form>
        </Card>
      </div>
      <div className="col-lg-8">
        <DataTable
          title={`Employés (${data.employees.length})`}
          rows={data.employees}
          rowKey={(e) => e.id}
          emptyText="Aucun employé."
          onRowClick={(e) => navigate(`/payroll/employees/${e.id}`)}
          columns={[
            { key: 'matricule', header: 'Matricule', render: (e) => e.matricule || '—' },
            {
              key: 'name',
              header: 'Nom',
              render: (e) => (
                <>
                  <div>{e.name}</div>
                  <small className="text-muted">
                    {e.role_label ?? ''} · {choiceLabel(CONTRACTS, e.contract_type)}
                  </small>
                </>
              ),
            },
            { key: 'pay', header: 'Rémunération', className: 'text-end', headerClassName: 'text-end', render: (e) => payText(e) },
            { key: 'method', header: 'Paiement', render: (e) => choiceLabel(PAY_METHODS, e.pay_method) },
            {
              key: 'state',
              header: '',
              render: (e) => (e.is_active ? null : <span className={'badge ' + badgeClass('secondary')}>Inactif</span>),
            },
            {
              key: 'actions',
              header: 'Actions',
              render: (e) => (
                <div className="d-flex gap-1" onClick={(ev) => ev.stopPropagation()}>
                  <button type="button" className="btn btn-sm btn-light" onClick={() => setEditing({ employee: e, form: editFormOf(e, data.users) })}>
                    Modifier
                  </button>
                  <button type="button" className="btn btn-sm btn-soft-primary" onClick={() => void openRubrics(e)}>
                    Rubriques de paie
                  </button>
                </div>
              ),
            },
          ]}
        />
      </div>

      <Modal
        open={editing !== null}
        onClose={() => setEditing(null)}
        title={'Modifier — ' + (editing?.employee.name ?? '')}
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setEditing(null)}>
              Annuler
            </button>
            <button type="button" className="btn btn-primary" disabled={busy || !editing || editing.form.name.trim() === ''} onClick={() => void save()}>
              Enregistrer
            </button>
          </>
        }
      >
        {editing && (
          <div className="modal-body">
            <EmployeeFields
              prefix="edit-"
              form={editing.form}
              onChange={(f) => setEditing({ ...editing, form: f })}
              stores={data.stores}
              users={linkableUsers(data.users, editing.employee.id)}
              creating={false}
            />
            <CheckField id="emp-active" label="Employé actif" checked={editing.form.is_active} onChange={(v) => setEditing({ ...editing, form: { ...editing.form, is_active: v } })} />
          </div>
        )}
      </Modal>

      <Modal
        open={rubricsOf !== null}
        size="lg"
        onClose={() => setRubricsOf(null)}
        title={'Rubriques — ' + (rubricsOf?.employee.name ?? '')}
        footer={
          <button type="button" className="btn btn-light" onClick={() => setRubricsOf(null)}>
            Fermer
          </button>
        }
      >
        {rubricsOf && (
          <div className="modal-body">
            <table className="table table-sm align-middle">
              <thead>
                <tr>
                  <th>Rubrique</th>
                  <th>Type</th>
                  <th>Montant</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {rubricsOf.list.length === 0 ? (
                  <tr>
                    <td colSpan={4} className="text-center text-muted">
                      Aucune rubrique.
                    </td>
                  </tr>
                ) : (
                  rubricsOf.list.map((a) => (
                    <tr key={a.id}>
                      <td>{a.rubric_label}</td>
                      <td>{rubricKindLabel(a.rubric_kind)}</td>
                      <td>{a.amount === null ? <span className="text-muted">défaut</span> : rubricAmountText(a.amount, a.is_percent)}</td>
                      <td className="text-end">
                        <button
                          type="button"
                          className="btn btn-sm btn-outline-danger"
                          aria-label={'Retirer ' + a.rubric_label}
                          onClick={() => void rubricCall(() => removeEmployeeRubric(a.id))}
                        >
                          <i className="ri-delete-bin-line" />
                        </button>
                      </td>
                    </tr>
                  ))
                )}
              </tbody>
            </table>
            <div className="row g-2 align-items-end">
              <div className="col-md-6">
                <label className="form-label" htmlFor="emp-rubric-add">
                  Ajouter une rubrique
                </label>
                <select id="emp-rubric-add" className="form-select" value={add.rubric_id} onChange={(e) => setAdd({ ...add, rubric_id: e.target.value })}>
                  <option value="">— choisir —</option>
                  {offered.map((r) => (
                    <option key={r.id} value={r.id}>
                      {r.label} ({rubricAmountText(r.default_amount, r.is_percent)})
                    </option>
                  ))}
                </select>
              </div>
              <div className="col-md-4">
                <label className="form-label" htmlFor="emp-rubric-amount">
                  Montant (option)
                </label>
                {chosen?.is_percent ? (
                  <input id="emp-rubric-amount" type="number" className="form-control" value={add.amount} onChange={(e) => setAdd({ ...add, amount: e.target.value })} />
                ) : (
                  <AmountInput id="emp-rubric-amount" value={add.amount} onChange={(v) => setAdd({ ...add, amount: v })} />
                )}
              </div>
              <div className="col-md-2">
                <button
                  type="button"
                  className="btn btn-primary w-100"
                  disabled={busy || add.rubric_id === ''}
                  onClick={() =>
                    void rubricCall(() => assignRubric(rubricsOf.employee.id, { rubric_id: add.rubric_id, amount: add.amount === '' ? null : add.amount })).then(
                      (ok) => ok && setAdd({ rubric_id: '', amount: '' }),
                    )
                  }
                >
                  Ajouter
                </button>
              </div>
            </div>
          </div>
        )}
      </Modal>
    </div>
  );
}

