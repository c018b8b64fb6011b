// The product form of the catalogue's dialog: names, prices, stock, bar
// code, category, status and the photo step. Its state is the page's draft.
//
// Easy to get wrong: prices and stock take only what they accept while typing
// (a half-typed "12," stays); the bar code keeps digits only.
import { useRef, type ChangeEvent, type FormEvent } from 'react';
import { aceitaEstoqueDigitado, aceitaValorDigitado, digitosCodigoBarras, type ProdutoForm } from '../../sales/catalogo';
import { showToast } from '../../ui/toast';
import { FOTO_TEXTS, prepararFotoProduto } from './produto-foto';

export const PRODUTO_FORM_ID = 'produto-form';

const PRODUTO_FORM_TEXTS = {
  dicaFoto: 'JPG/PNG/WebP até 8MB. A imagem é reduzida automaticamente.',
  foto: 'Foto do produto',
  semFoto: 'Sem foto',
  adicionarFoto: 'Adicionar foto',
  removerFoto: 'Remover foto',
} as const;

const T = PRODUTO_FORM_TEXTS;

interface ProdutoFormularioProps {
  formData: ProdutoForm;
  setFormData: (patch: Partial<ProdutoForm>) => void;
  onSubmit: (e?: FormEvent) => void;
}

export function ProdutoFormulario({ formData, setFormData, onSubmit }: ProdutoFormularioProps) {
  const fileInput = useRef<HTMLInputElement>(null);

  const onPhoto = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file) return;
    const result = await prepararFotoProduto(file);
    if (result.ok) {
      setFormData({ fotoDataUrl: result.dataUrl });
      showToast(FOTO_TEXTS.adicionada, 'success');
    } else {
      showToast(result.erro || FOTO_TEXTS.erro, 'error');
    }
  };

  const text = (key: 'nome' | 'marca' | 'modelo' | 'categoria') => ({
    name: key,
    value: formData[key],
    onChange: (e: { target: { value: string } }) => setFormData({ [key]: e.target.value } as Partial<ProdutoForm>),
  });
  const filtered = (key: 'preco' | 'custo' | 'estoque', accept: (t: string) => boolean) => ({
    name: key,
    value: formData[key],
    onChange: (e: { target: { value: string } }) => {
      if (accept(e.target.value)) setFormData({ [key]: e.target.value } as Partial<ProdutoForm>);
    },
  });

  return (
    <form id={PRODUTO_FORM_ID} className="standard-form" onSubmit={onSubmit} noValidate>
      <div className="form-grid">
        <label className="form-grid-full">
          Nome *
          <input className="form-input" required autoFocus {...text('nome')} />
        </label>
        <label>
          Marca
          <input className="form-input" placeholder="Ex: Samsung, Apple, Motorola" {...text('marca')} />
        </label>
        <label>
          Modelo
          <input className="form-input" placeholder="Ex: A15, iPhone 13, Moto G" {...text('modelo')} />
        </label>
        <label className="form-grid-full">
          Descrição
          <textarea
            className="form-textarea"
            rows={3}
            name="descricao"
            value={formData.descricao}
            onChange={(e) => setFormData({ descricao: e.target.value })}
          />
        </label>
        <label>
          Preço de Venda *
          <input className="form-input" type="text" inputMode="decimal" placeholder="0.00" required {...filtered('preco', aceitaValorDigitado)} />
        </label>
        <label>
          Custo
          <input className="form-input" type="text" inputMode="decimal" placeholder="0.00" {...filtered('custo', aceitaValorDigitado)} />
        </label>
        <label>
          Estoque *
          <input className="form-input" type="number" min="0" placeholder="0" required {...filtered('estoque', aceitaEstoqueDigitado)} />
        </label>
        <label>
          Código de Barras
          <input
            className="form-input"
            name="codigoBarras"
            inputMode="numeric"
            placeholder="Apenas números (8, 12 ou 13 dígitos)"
            value={formData.codigoBarras}
            onChange={(e) => setFormData({ codigoBarras: digitosCodigoBarras(e.target.value) })}
          />
        </label>
        <label>
          Categoria
          <input className="form-input" {...text('categoria')} />
        </label>
        <label>
          Status
          <select
            className="form-input"
            name="ativo"
            value={formData.ativo}
            onChange={(e) => setFormData({ ativo: e.target.value === 'Inativo' ? 'Inativo' : 'Ativo' })}
          >
            <option value="Ativo">Ativo</option>
            <option value="Inativo">Inativo</option>
          </select>
        </label>
        <div className="form-grid-full produto-foto-campo">
          <span className="field-label">{T.foto}</span>
          <div className="produto-foto-preview">
            {formData.fotoDataUrl ? <img src={formData.fotoDataUrl} alt={T.foto} /> : <span>{T.semFoto}</span>}
          </div>
          <div className="produto-foto-botoes">
            <input ref={fileInput} type="file" accept="image/*" name="foto" hidden onChange={(e) => void onPhoto(e)} />
            <button type="button" className="btn-secondary" onClick={() => fileInput.current?.click()}>
              {T.adicionarFoto}
            </button>
            <button type="button" className="btn-secondary" disabled={!formData.fotoDataUrl} onClick={() => setFormData({ fotoDataUrl: '' })}>
              {T.removerFoto}
            </button>
          </div>
          <small className="form-hint">{T.dicaFoto}</small>
        </div>
      </div>
    </form>
  );
}
