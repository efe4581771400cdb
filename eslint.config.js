export { default } from '@zelko/eslint-config';
