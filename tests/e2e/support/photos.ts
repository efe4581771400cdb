// A photo chosen as a user does: a click on its box, then the file in the browser's chooser (the
// box makes its file field only once the pointer is over it).
import type { Locator, Page } from 'playwright-core';

export interface PhotoFile {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

export async function choosePhoto(page: Page, within: string | Locator, file: PhotoFile): Promise<void> {
  const scope = typeof within === 'string' ? page.locator(within) : within;
  const chooser = page.waitForEvent('filechooser');
  await scope.getByTestId('photo-upload').first().click();
  await (await chooser).setFiles(file);
}
