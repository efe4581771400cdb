export { focusableIn, Modal, trapTab, useDialogFocus, type ModalProps } from './Modal';
export { Alert, type AlertProps } from './Alert';
export { Notices, type NoticesProps } from './Notices';
export { Card, type CardProps } from './Card';
export { Field, type FieldProps } from './Field';
export {
  TextAreaField,
  TextField,
  TextInput,
  type TextAreaFieldProps,
  type TextFieldProps,
  type TextInputProps,
} from './TextField';
export {
  Select,
  SelectField,
  labelOptions,
  type SelectFieldProps,
  type SelectOption,
  type SelectProps,
} from './SelectField';
export { CheckField, type CheckFieldProps } from './CheckField';
export { PageTitle, ShortcutCodeContext, type PageTitleProps, type ShortcutCodeResolver } from './PageTitle';
export { RowActions, RowActionItem, type RowActionsProps, type RowActionItemProps } from './RowActions';
export { PhotoUpload, type PhotoUploadProps } from './PhotoUpload';
export { OutAmount, type OutAmountProps } from './OutAmount';
export { DataTable, ListLoading, type DataTableColumn, type DataTableProps } from './DataTable';
export { SearchSelect, fold, optionsOf, searchedText, type SearchSelectOption, type SearchSelectOptions, type SearchSelectProps, type SearchSelectSource } from './SearchSelect';
export { AmountInput, type AmountInputProps } from './AmountInput';
export { Tabs, type TabsProps } from './Tabs';
