import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { captureException } from '../../shell/reporting/crash';
import { SERVICE_ORIGIN } from '../../shell/config';
import { classifyUploadFailure, fileSizeBucket, reportUploadOutcome, reportUploadStageError } from './reporting';

vi.mock('../../shell/reporting/crash', () => ({ captureException: vi.fn() }));

const withFields = (error: Error, fields: Record<string, unknown>) => Object.assign(error, fields);

describe('classifyUploadFailure', () => {
  it.each([
    ['a 503 the service refused', withFields(new Error('x'), { status: 503, refusedBy: 'server' }), 'storage', { kind: 'refused', by: 'server', status: 503 }],
    ['a 403 of no one in particular', withFields(new Error('x'), { status: 403 }), 'storage', { kind: 'refused', by: 'storage', status: 403 }],
    ['an unknown refuser', withFields(new Error('x'), { status: 500, refusedBy: 'proxy' }), 'server', { kind: 'refused', by: 'server', status: 500 }],
    ['a TypeError "Failed to fetch"', new TypeError('Failed to fetch'), 'storage', { kind: 'connection' }],
    ['a TypeError "Load failed"', new TypeError('Load failed'), 'storage', { kind: 'connection' }],
    ['a TypeError of a lost connection', new TypeError('The network connection was lost.'), 'storage', { kind: 'connection' }],
    ['a plain error "Failed to fetch"', new Error('Failed to fetch'), 'storage', { kind: 'other', message: 'Failed to fetch' }],
    ['a TypeError of something else', new TypeError('x is not a function'), 'storage', { kind: 'other', message: 'x is not a function' }],
    ['a long message', new Error('m'.repeat(500)), 'storage', { kind: 'other', message: 'm'.repeat(200) }],
    ['a cancellation', new DOMException('Upload cancelled', 'AbortError'), 'storage', { kind: 'other', message: 'Upload cancelled' }],
    ['a thrown text', 'Nothing to upload', 'server', { kind: 'other', message: 'Nothing to upload' }],
    ['nothing', undefined, 'server', { kind: 'other', message: '' }],
  ] as const)('%s is %j', (_case, error, by, expected) => {
    expect(classifyUploadFailure(error, by)).toEqual(expected);
  });
});

describe('reportUploadOutcome', () => {
  let fetchMock: ReturnType<typeof vi.fn<(url: string, init: RequestInit) => Promise<Response>>>;
  beforeEach(() => {
    fetchMock = vi.fn(async () => new Response('{}'));
    vi.stubGlobal('fetch', fetchMock);
  });
  afterEach(() => vi.unstubAllGlobals());

  it('patches the transcript once per outcome, with the failure when there is one', () => {
    reportUploadOutcome('t-1', 'upload_failed_storage', { kind: 'connection' });
    reportUploadOutcome('t-1', 'cancelled');
    reportUploadOutcome('t-1', 'cancelled');
    reportUploadOutcome('t-2', 'cancelled');
    reportUploadOutcome('', 'cancelled');
    reportUploadOutcome(undefined, 'page_closed');
    expect(fetchMock.mock.calls.map(([url, init]) => [url, init.method, init.body])).toEqual([
      [`${SERVICE_ORIGIN}/api/transcripts/t-1`, 'PATCH', '{"upload_outcome":"upload_failed_storage","failure":{"kind":"connection"}}'],
      [`${SERVICE_ORIGIN}/api/transcripts/t-1`, 'PATCH', '{"upload_outcome":"cancelled"}'],
      [`${SERVICE_ORIGIN}/api/transcripts/t-2`, 'PATCH', '{"upload_outcome":"cancelled"}'],
    ]);
    expect(new Headers(fetchMock.mock.calls[0]![1].headers).get('Content-Type')).toBe('application/json');
  });

  it('neither throws nor repeats when the request fails, also at once', async () => {
    fetchMock.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    expect(() => reportUploadOutcome('t-3', 'upload_failed_presign')).not.toThrow();
    vi.stubGlobal('fetch', () => {
      throw new Error('no fetch');
    });
    expect(() => reportUploadOutcome('t-4', 'upload_failed_presign')).not.toThrow();
    reportUploadOutcome('t-3', 'upload_failed_presign');
    await Promise.resolve();
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
});

describe('reportUploadStageError', () => {
  beforeEach(() => vi.mocked(captureException).mockClear());

  it.each([
    [10_485_759, '<10MB'],
    [10_485_760, '10-50MB'],
    [52_428_800, '50-100MB'],
    [104_857_600, '100-500MB'],
    [524_287_999, '100-500MB'],
    [524_288_000, '>500MB'],
  ])('puts %i bytes in %s', (bytes, bucket) => {
    expect(fileSizeBucket(bytes)).toBe(bucket);
  });

  it('reports a refused single PUT with its stage tags and the whole context', () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    const error = new Error('R2 PUT rejected with 403');
    const context = {
      source: 'desktop_live',
      fileSizeBytes: 1_048_576,
      fileType: 'audio/mpeg',
      transcriptId: 't-1',
      attempt: 2,
      r2Status: 403,
      r2Body: '<Error>SignatureDoesNotMatch</Error>',
      durationHours: 0.5,
    } as const;
    reportUploadStageError('r2_put', error, context);
    expect(vi.mocked(captureException).mock.calls).toEqual([
      [
        error,
        {
          tags: {
            source: 'upload_pipeline',
            upload_stage: 'r2_put',
            upload_source: 'desktop_live',
            platform: 'desktop',
            r2_status: '403',
            file_type: 'audio/mpeg',
            file_size_bucket: '<10MB',
          },
          extra: { ...context, navigator_online: true },
        },
      ],
    ]);
  });

  it('leaves out the tags it has nothing for, turns a thrown text into an error, and reports connection failures', () => {
    reportUploadStageError('r2_put', 'Part 3 rejected with 500', { source: 'desktop_retry', fileType: '' });
    reportUploadStageError('r2_put', new TypeError('Failed to fetch'), { source: 'desktop_mic', fileSizeBytes: 0 });
    const [[first, firstContext], [second, secondContext]] = vi.mocked(captureException).mock.calls as [
      [unknown, { tags: object }],
      [unknown, { tags: object }],
    ];
    expect(first).toEqual(new Error('Part 3 rejected with 500'));
    expect(firstContext.tags).toEqual({ source: 'upload_pipeline', upload_stage: 'r2_put', upload_source: 'desktop_retry', platform: 'desktop' });
    expect(second).toBeInstanceOf(TypeError);
    expect(secondContext.tags).toMatchObject({ file_size_bucket: '<10MB' });
  });

  it('sends nothing for a cancellation, and never throws', () => {
    reportUploadStageError('r2_put', new DOMException('Upload cancelled', 'AbortError'), {});
    reportUploadStageError('r2_put', Object.assign(new Error('x'), { name: 'AbortSignalAbortError' }), {});
    expect(captureException).not.toHaveBeenCalled();
    vi.mocked(captureException).mockImplementationOnce(() => {
      throw new Error('reporter down');
    });
    expect(() => reportUploadStageError('r2_put', new Error('x'), {})).not.toThrow();
  });
});
