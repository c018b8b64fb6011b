// The on/off switch of the settings cards.
export function ConfigSwitch({ on, label, onToggle }: { on: boolean; label: string; onToggle: () => void }) {
  return (
    <button type="button" role="switch" aria-checked={on} aria-label={label} className="config-switch" onClick={onToggle}>
      <span className="config-switch-knob" />
    </button>
  );
}
