// The warranty-terms section of the service-order form: whether the terms go
// with the order's print, and the text saved as the order's snapshot. Pinning
// writes the settings row, which checks no role: only administrators see
// the button, and the action asks again.
import { useState } from 'react';
import { isAdmin } from '../access/session';
import { errorText } from '../platform';
import { updateStoreSettings } from '../access/settings';
import { showToast } from '../ui/toast';
import type { GarantiaSettings } from './formulario';

const TERMOS_SECTION_TEXTS = {
  incluir: 'Incluir na impressão',
  fixadoNota: 'Os termos estão fixados nas configurações (não pode alterar aqui).',
  editavelNota: 'Editável. Salvo como snapshot nesta OS. Use "Restaurar padrão" para voltar ao texto das configurações.',
  confirmarFixar: 'Fixar este texto como padrão? Novas OS serão preenchidas automaticamente com este texto.',
  confirmarDesfixar: 'Desfixar termos? As novas OS não serão preenchidas automaticamente.',
  fixados: '✅ Termos fixados! Novas OS serão preenchidas automaticamente.',
  desfixados: '✅ Termos desfixados',
  erroSalvar: (e: string) => `Erro ao salvar: ${e || 'Erro desconhecido'}`,
  erro: (e: string) => `Erro: ${e || 'Erro desconhecido'}`,
  semPermissao: '❌ Apenas administradores podem fixar os termos.',
} as const;

export function previaTermos(text: string): string {
  const lines = text.trim().split(/\r?\n/);
  if (lines.length === 1 && lines[0] === '') return '';
  return lines.length > 2 ? `${lines.slice(0, 2).join('\n')}...` : lines.join('\n');
}

interface TermosGarantiaSectionProps {
  settings: GarantiaSettings;
  incluir: boolean;
  onIncluirChange: (v: boolean) => void;
  texto: string;
  onTextoChange: (v: string) => void;
  onSettingsSaved: (s: GarantiaSettings) => void;
}

export function TermosGarantiaSection({ settings, incluir, onIncluirChange, texto, onTextoChange, onSettingsSaved }: TermosGarantiaSectionProps) {
  const [aberto, setAberto] = useState(false);
  const pinned = settings.warranty_terms_pinned;
  const incluido = pinned ? settings.warranty_terms_enabled : incluir;
  const admin = isAdmin();

  const alternarFixacao = async () => {
    if (!isAdmin()) {
      showToast(TERMOS_SECTION_TEXTS.semPermissao, 'error');
      return;
    }
    if (!globalThis.confirm?.(pinned ? TERMOS_SECTION_TEXTS.confirmarDesfixar : TERMOS_SECTION_TEXTS.confirmarFixar)) return;
    try {
      const r = await updateStoreSettings({ warranty_terms: texto, warranty_terms_pinned: !pinned, warranty_terms_enabled: true });
      if (!r.success) {
        showToast(TERMOS_SECTION_TEXTS.erroSalvar(r.error), 'error');
        return;
      }
      onSettingsSaved({ ...settings, warranty_terms: texto, warranty_terms_pinned: !pinned, warranty_terms_enabled: true });
      showToast(pinned ? TERMOS_SECTION_TEXTS.desfixados : TERMOS_SECTION_TEXTS.fixados, 'success');
    } catch (err) {
      showToast(TERMOS_SECTION_TEXTS.erro(errorText(err)), 'error');
    }
  };

  const previa = previaTermos(texto);
  return (
    <div className="os-termos">
      <div className="os-termos-head">
        <label className="os-check">
          <input type="checkbox" checked={incluido} disabled={pinned} onChange={(e) => onIncluirChange(e.target.checked)} />
          <span>{TERMOS_SECTION_TEXTS.incluir}</span>
        </label>
        {incluido ? (
          <button type="button" className="btn btn-secondary btn-sm" onClick={() => setAberto((v) => !v)}>
            {aberto ? 'Ocultar' : 'Ver/Editar'} <span className={`os-termos-seta${aberto ? ' is-open' : ''}`}>▼</span>
          </button>
        ) : null}
      </div>
      <p className="os-termos-nota">{pinned ? TERMOS_SECTION_TEXTS.fixadoNota : TERMOS_SECTION_TEXTS.editavelNota}</p>
      {incluido && !aberto && previa ? <pre className="os-termos-previa">{previa}</pre> : null}
      {incluido && aberto ? (
        <div className="os-termos-editor">
          <textarea
            className="form-textarea"
            rows={4}
            placeholder="Digite os termos de garantia..."
            readOnly={pinned}
            value={texto}
            onChange={(e) => onTextoChange(e.target.value)}
          />
          <div className="os-termos-acoes">
            <button
              type="button"
              className="btn btn-secondary btn-sm"
              disabled={pinned}
              onClick={() => {
                onIncluirChange(true);
                onTextoChange(settings.warranty_terms);
              }}
            >
              Usar padrão
            </button>
            <button type="button" className="btn btn-secondary btn-sm" onClick={() => onTextoChange(settings.warranty_terms)}>
              ↻ Restaurar padrão
            </button>
            {admin ? (
              <button type="button" className="btn btn-secondary btn-sm" onClick={() => void alternarFixacao()}>
                {pinned ? '📌 Desfixar' : '📍 Fixar como padrão'}
              </button>
            ) : null}
          </div>
        </div>
      ) : null}
    </div>
  );
}

export default TermosGarantiaSection;
