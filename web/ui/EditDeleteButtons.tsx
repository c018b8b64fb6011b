// The edit and delete icon buttons of a record's card, each shown only to a
// user who may use it; the icons carry their names for the screen reader.
import { Guard } from '../access/Guard';
import { canDelete, canEdit } from '../access/permissions';

interface EditDeleteButtonsProps {
  editLabel: string;
  deleteLabel: string;
  onEdit: () => void;
  onDelete: () => void;
}

export function EditDeleteButtons({ editLabel, deleteLabel, onEdit, onDelete }: EditDeleteButtonsProps) {
  return (
    <>
      <Guard allowed={canEdit()}>
        <button type="button" className="btn-icon" title={editLabel} aria-label={editLabel} onClick={onEdit}>
          ✏️
        </button>
      </Guard>
      <Guard allowed={canDelete()}>
        <button type="button" className="btn-icon" title={deleteLabel} aria-label={deleteLabel} onClick={onDelete}>
          🗑️
        </button>
      </Guard>
    </>
  );
}
