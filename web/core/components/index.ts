export { Modal, type ModalProps } from './Modal';
export { Alert, type AlertProps } from './Alert';
export { Card, type CardProps } from './Card';
export { Field, type FieldProps } from './Field';
export { PageTitle, ShortcutCodeContext, type PageTitleProps, type ShortcutCodeResolver } from './PageTitle';
export { OutAmount, type OutAmountProps } from './OutAmount';
