// The sign-in form as a person fills it: phone, password, then the button.
import type { Page } from 'playwright-core';

export async function fillSignIn(page: Page, phone: string, password: string) {
  await page.locator('#login-phone').fill(phone);
  await page.locator('#login-password').fill(password);
  await page.getByRole('button', { name: 'Se connecter' }).click();
}
