export {
  DEFAULT_LAYOUT_CONFIG,
  LAYOUT_STORAGE_KEY,
  MOBILE_BREAKPOINT_PX,
  applyLayoutConfig,
  readLayoutConfig,
  saveLayoutConfig,
  useLayoutConfig,
  type LayoutConfig,
} from './LayoutConfig';
export { AppVersion, longVersionText, shortVersionText } from './AppVersion';
export { AboutDialog } from './AboutDialog';
export { DeviceSettingsDialog } from './DeviceSettingsDialog';
export { MainLayout, type FrameParts } from './MainLayout';
