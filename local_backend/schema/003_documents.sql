-- The document table: one row per document, keyed by "collection/id".
CREATE TABLE IF NOT EXISTS public.norvo_documents (
    path text PRIMARY KEY,
    collection_path text NOT NULL,
    document_id text NOT NULL,
    data jsonb DEFAULT '{}'::jsonb,
    created_at timestamptz DEFAULT now(),
    updated_at timestamptz DEFAULT now()
);

-- A collection read in pages walks this index from the last path it was given; the GIN index of
-- the data column comes with the access rules (032_read_plan.sql).
DROP INDEX IF EXISTS public.norvo_documents_collection_idx;
CREATE INDEX IF NOT EXISTS norvo_documents_collection_path_idx ON public.norvo_documents (collection_path, path);
CREATE INDEX IF NOT EXISTS norvo_documents_collection_document_idx
    ON public.norvo_documents (collection_path, document_id);
-- Bulk seeding should not leave the planner guessing for long.
ALTER TABLE public.norvo_documents SET (autovacuum_analyze_scale_factor = 0.05, autovacuum_analyze_threshold = 500);
-- Large documents (a letterhead's pieces hold megabytes) are compressed at every write and
-- unpacked at every read: lz4 does both several times faster than the default method. A server
-- built without it keeps the default.
DO $$
BEGIN
    ALTER TABLE public.norvo_documents ALTER COLUMN data SET COMPRESSION lz4;
EXCEPTION WHEN feature_not_supported THEN
    NULL;
END
$$;

-- Row permissions: the access rules of 030_access.sql; service_role bypasses row security.
REVOKE ALL ON public.norvo_documents FROM PUBLIC, anon, authenticated;
GRANT SELECT ON public.norvo_documents TO anon;
GRANT SELECT, INSERT, UPDATE, DELETE ON public.norvo_documents TO authenticated;
GRANT ALL ON public.norvo_documents TO service_role;

ALTER TABLE public.norvo_documents ENABLE ROW LEVEL SECURITY;

-- The coarse policies of earlier versions.
DROP POLICY IF EXISTS norvo_documents_anon_read ON public.norvo_documents;
DROP POLICY IF EXISTS norvo_documents_user_all ON public.norvo_documents;
