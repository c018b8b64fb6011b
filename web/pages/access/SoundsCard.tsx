// The system sounds card: on/off, volume, preset and a test. It follows
// changes made elsewhere (the top bar's quick switch) through the sounds
// event; the system tab's summary reads the same state.
import { useEffect, useState } from 'react';
import { EVENTS } from '../../events';
import {
  SOUND_PRESETS,
  areSoundsEnabled,
  getSoundPreset,
  getSoundVolume,
  playSound,
  setSoundPreset,
  setSoundVolume,
  setSoundsEnabled,
  showToast,
} from '../../ui';
import { ConfigSwitch } from './ConfigSwitch';
import { CONFIG_TEXTS } from './configuracoes-texts';

interface SoundsState {
  enabled: boolean;
  volume: number;
  preset: ReturnType<typeof getSoundPreset>;
}

const readSounds = (): SoundsState => ({ enabled: areSoundsEnabled(), volume: getSoundVolume(), preset: getSoundPreset() });

export function useSounds() {
  const [sounds, setSounds] = useState<SoundsState>(readSounds);
  useEffect(() => {
    const onSounds = (e: Event) => {
      const d = (e as CustomEvent).detail as Partial<SoundsState> | undefined;
      setSounds({
        enabled: typeof d?.enabled === 'boolean' ? d.enabled : areSoundsEnabled(),
        volume: typeof d?.volume === 'number' ? d.volume : getSoundVolume(),
        preset: (d?.preset as SoundsState['preset']) ?? getSoundPreset(),
      });
    };
    window.addEventListener(EVENTS.UI_SOUNDS_CHANGED, onSounds);
    return () => window.removeEventListener(EVENTS.UI_SOUNDS_CHANGED, onSounds);
  }, []);
  const presetLabel = SOUND_PRESETS.find((p) => p.value === sounds.preset)?.label ?? 'Suave';
  return { sounds, setSounds, presetLabel };
}

export function SoundsCard({ sounds, setSounds }: Pick<ReturnType<typeof useSounds>, 'sounds' | 'setSounds'>) {
  const toggleSounds = () => {
    const on = !sounds.enabled;
    setSoundsEnabled(on);
    setSounds((s) => ({ ...s, enabled: on }));
    showToast(CONFIG_TEXTS.soundToast(on), on ? 'success' : 'info');
    if (on) playSound('success');
  };
  const turnOn = () => {
    if (!sounds.enabled) setSoundsEnabled(true);
  };
  return (
    <div className="config-card">
      <h2>{CONFIG_TEXTS.prefsCard}</h2>
      <div className="config-switch-row" onClick={toggleSounds}>
        <div>
          <strong>
            {CONFIG_TEXTS.soundRow} {sounds.enabled && <span className="config-badge">{CONFIG_TEXTS.active}</span>}
          </strong>
          <small>{CONFIG_TEXTS.soundDescription}</small>
        </div>
        <span onClick={(e) => e.stopPropagation()}>
          <ConfigSwitch on={sounds.enabled} label={CONFIG_TEXTS.soundRow} onToggle={toggleSounds} />
        </span>
      </div>
      <label className="config-field">
        <span>
          {CONFIG_TEXTS.volume}: {sounds.volume}% <small>ganho reforçado</small>
        </span>
        <input
          type="range"
          min={0}
          max={100}
          step={5}
          aria-label={CONFIG_TEXTS.volumeLabel}
          value={sounds.volume}
          onChange={(e) => {
            const v = Number(e.target.value);
            turnOn();
            setSoundVolume(v);
            setSounds((s) => ({ ...s, enabled: true, volume: v }));
          }}
          onPointerUp={() => playSound('success')}
          onKeyUp={(e) => {
            if (['ArrowLeft', 'ArrowRight', 'Home', 'End'].includes(e.key)) playSound('success');
          }}
        />
      </label>
      <label className="config-field">
        <span>{CONFIG_TEXTS.preset}</span>
        <select
          aria-label={CONFIG_TEXTS.presetLabel}
          value={sounds.preset}
          onChange={(e) => {
            turnOn();
            setSoundPreset(e.target.value);
            setSounds((s) => ({ ...s, enabled: true, preset: getSoundPreset() }));
            playSound('success');
          }}
        >
          {SOUND_PRESETS.map((p) => (
            <option key={p.value} value={p.value}>
              {p.label}
            </option>
          ))}
        </select>
      </label>
      <button
        type="button"
        onClick={() => {
          turnOn();
          setSounds((s) => ({ ...s, enabled: true }));
          playSound('success');
          setTimeout(() => playSound('notification'), 180);
        }}
      >
        {CONFIG_TEXTS.testSound}
      </button>
    </div>
  );
}
