// The logo, stamp and signature printed on documents.
import { Card, PhotoUpload } from '../../core/components';
import type { TenantProfile } from '../../core/records';
import type { TenantImageKind } from '../records';

export interface ImageCardsProps {
  profile: TenantProfile;
  // Rejects with the French text that the upload shows under the image.
  onUpload: (kind: TenantImageKind, file: File) => Promise<void>;
}

export function ImageCards({ profile, onUpload }: ImageCardsProps) {
  return (
    <>
      <Card title="Logo">
        <p className="text-muted">Format carré de préférence (jpg, png ou webp).</p>
        <div data-image="logo">
          <PhotoUpload imageUrl={profile.logo_url} size={110} fit="contain" label="Logo" onUpload={(f) => onUpload('logo', f)} />
        </div>
      </Card>
      <Card title="Cachet & signature">
        <p className="text-muted">Imprimés en bas des documents.</p>
        <div className="d-flex flex-wrap gap-4">
          <div data-image="stamp">
            <PhotoUpload imageUrl={profile.stamp_url} size={110} fit="contain" label="Cachet" onUpload={(f) => onUpload('stamp', f)} />
            <div className="small text-muted mt-1">Cachet (tampon)</div>
          </div>
          <div data-image="signature">
            <PhotoUpload
              imageUrl={profile.signature_url}
              size={110}
              rounded={false}
              fit="contain"
              label="Signature"
              onUpload={(f) => onUpload('signature', f)}
            />
            <div className="small text-muted mt-1">Signature autorisée</div>
          </div>
        </div>
      </Card>
    </>
  );
}
