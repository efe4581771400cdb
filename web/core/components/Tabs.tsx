export interface TabsProps<K extends string> {
  tabs: readonly { key: K; title: string }[];
  current: K;
  onChange: (key: K) => void;
  label?: string;
}

// A row of tabs above one panel; the owner shows the panel of the current tab.
export function Tabs<K extends string>({ tabs, current, onChange, label }: TabsProps<K>) {
  return (
    <ul className="nav nav-tabs nav-tabs-custom mb-3" role="tablist" aria-label={label}>
      {tabs.map((t) => (
        <li className="nav-item" key={t.key} role="presentation">
          <button
            type="button"
            role="tab"
            aria-selected={current === t.key}
            className={'nav-link' + (current === t.key ? ' active' : '')}
            onClick={() => onChange(t.key)}
          >
            {t.title}
          </button>
        </li>
      ))}
    </ul>
  );
}
