// The order form's modal: title by mode, the save button behind the right of
// that mode, and the two halves of the form. Closing with data asks first.
import type { Dispatch, FormEvent } from 'react';
import { Guard } from '../../access/Guard';
import { canCreate, canEdit } from '../../access/permissions';
import { formTemDados } from '../../service-orders/formulario';
import { Modal } from '../../ui/Modal';
import type { OrdemFormAction, OrdemFormState } from './ordem-form';
import { OrdemFormAparelho, type OrdemFormAparelhoProps } from './OrdemFormAparelho';
import { OrdemFormServico, type OrdemFormServicoProps } from './OrdemFormServico';
import { ORDENS_PAGE_TEXTS } from './ordens-texts';

type OrdemFormModalProps = Omit<OrdemFormAparelhoProps & OrdemFormServicoProps, 'state' | 'dispatch'> & {
  state: OrdemFormState;
  dispatch: Dispatch<OrdemFormAction>;
  saving: boolean;
  onSubmit: (e?: FormEvent) => void;
  onClose: () => void;
};

export function OrdemFormModal({ saving, onSubmit, onClose, ...props }: OrdemFormModalProps) {
  const { editing, open, form } = props.state;
  return (
    <Modal
      isOpen={open}
      onClose={onClose}
      title={editing ? ORDENS_PAGE_TEXTS.tituloEdicao : ORDENS_PAGE_TEXTS.tituloNova}
      size="lg"
      isDirty={formTemDados(form)}
      autoDetectFormDirty={false}
      closeConfirmMessage={ORDENS_PAGE_TEXTS.naoSalvos}
      footer={
        <>
          <span className="os-form-atalhos">Ctrl+Enter salva · Ctrl+F busca</span>
          <button type="button" className="btn btn-secondary" onClick={onClose}>
            Cancelar
          </button>
          <Guard
            allowed={editing ? canEdit() : canCreate()}
            mode="disable"
            reason={editing ? ORDENS_PAGE_TEXTS.semPermissaoEditar : ORDENS_PAGE_TEXTS.semPermissaoCriar}
          >
            <button type="submit" form="ordem-form" className="btn btn-primary" disabled={saving}>
              {editing ? 'Salvar' : 'Criar'}
            </button>
          </Guard>
        </>
      }
    >
      <form id="ordem-form" className="standard-form os-form" onSubmit={onSubmit} noValidate autoComplete="off">
        <p className="os-form-dica">Corrija os campos destacados antes de salvar.</p>
        <OrdemFormAparelho {...props} />
        <OrdemFormServico {...props} />
      </form>
    </Modal>
  );
}
