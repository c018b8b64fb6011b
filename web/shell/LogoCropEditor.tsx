// The square crop of a new company logo, previewed as the sidebar shows it.
import { useEffect, useState } from 'react';
import { CROP_LIMITS, CROP_START, type CropSettings } from './layout-model';
import type { LoadedLogo } from './logo';

const CROP_TEXTS = {
  title: 'Ajustar corte da logo',
  close: 'Fechar editor da logo',
  preview: 'Prévia da logo',
  note: 'Prévia aproximada do quadro da sidebar.',
  zoom: 'Zoom',
  horizontal: 'Horizontal',
  vertical: 'Vertical',
  center: 'Centralizar',
  cancel: 'Cancelar',
  apply: 'Aplicar logo',
  applying: 'Aplicando...',
} as const;

interface LogoCropEditorProps {
  logo: LoadedLogo;
  applying: boolean;
  onCancel: () => void;
  onApply: (crop: CropSettings) => void;
}

export function LogoCropEditor({ logo, applying, onCancel, onApply }: LogoCropEditorProps) {
  const [crop, setCrop] = useState<CropSettings>(CROP_START);
  const close = () => {
    if (!applying) onCancel();
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !applying) onCancel();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [applying, onCancel]);

  const slider = (label: string, field: keyof CropSettings, min: number, max: number, step: number) => (
    <label>
      <span>{label}</span>
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={crop[field]}
        aria-label={label}
        disabled={applying}
        onChange={(e) => setCrop((c) => ({ ...c, [field]: Number(e.target.value) }))}
      />
    </label>
  );

  return (
    <div className="sidebar-logo-crop-overlay" onClick={close}>
      <div className="sidebar-logo-crop-box" role="dialog" aria-modal="true" aria-label={CROP_TEXTS.title} onClick={(e) => e.stopPropagation()}>
        <div className="sidebar-logo-crop-header">
          <div>
            <h2>{CROP_TEXTS.title}</h2>
            <small>{logo.name}</small>
          </div>
          <button type="button" className="sidebar-logo-crop-close" aria-label={CROP_TEXTS.close} onClick={close} disabled={applying}>
            ×
          </button>
        </div>
        <div className="sidebar-logo-crop-preview-wrap">
          <img
            src={logo.dataUrl}
            alt={CROP_TEXTS.preview}
            className="sidebar-logo-crop-preview"
            style={{ transform: `translate(${crop.offsetX / 2}px, ${crop.offsetY / 2}px) scale(${crop.zoom})` }}
          />
        </div>
        <p>{CROP_TEXTS.note}</p>
        <div className="sidebar-logo-crop-controls">
          {slider(CROP_TEXTS.zoom, 'zoom', CROP_LIMITS.zoomMin, CROP_LIMITS.zoomMax, CROP_LIMITS.zoomStep)}
          {slider(CROP_TEXTS.horizontal, 'offsetX', CROP_LIMITS.offsetMin, CROP_LIMITS.offsetMax, 1)}
          {slider(CROP_TEXTS.vertical, 'offsetY', CROP_LIMITS.offsetMin, CROP_LIMITS.offsetMax, 1)}
        </div>
        <div className="sidebar-logo-crop-actions">
          <button type="button" className="sidebar-logo-crop-secondary" disabled={applying} onClick={() => setCrop(CROP_START)}>
            {CROP_TEXTS.center}
          </button>
          <button type="button" className="sidebar-logo-crop-secondary" disabled={applying} onClick={close}>
            {CROP_TEXTS.cancel}
          </button>
          <button type="button" className="sidebar-logo-crop-primary" disabled={applying} onClick={() => onApply(crop)}>
            {applying ? CROP_TEXTS.applying : CROP_TEXTS.apply}
          </button>
        </div>
      </div>
    </div>
  );
}
