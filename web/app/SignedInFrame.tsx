// The frame of the signed-in screens and the parts it shows (menus, quick actions, profile, ticket
// printer panel, synchronisation indicators, offline and update banners). Loaded on demand, so the sign-in page does not parse it.
import type { ReactNode } from 'react';
import { MainLayout, type FrameParts } from '../core/layout/MainLayout';
import { OfflineBanner, SyncIndicators, UpdateBanner } from '../offline';
import { TicketNotices, TicketPrinterPanel } from '../printing';
import { ProfileDialog } from '../session';
import { menuOf } from './menus';
import { QUICK_ACTIONS } from './quickActions';

const FRAME_PARTS: FrameParts = {
  menuOf,
  quickActions: QUICK_ACTIONS,
  ProfileDialog,
  TicketPrinterPanel,
  TicketNotices,
  SyncIndicators,
  OfflineBanner,
  UpdateBanner,
};

export function SignedInFrame({ children }: { children: ReactNode }) {
  return <MainLayout parts={FRAME_PARTS}>{children}</MainLayout>;
}
