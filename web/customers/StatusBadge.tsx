export function StatusBadge({ active }: { active: boolean }) {
  return active ? (
    <span className="badge bg-success-subtle text-success">Actif</span>
  ) : (
    <span className="badge bg-secondary-subtle text-secondary">Inactif</span>
  );
}
