-- Change feed of the document table for the realtime surface. Each row change is kept for a
-- while under an id and only the id goes out by NOTIFY: payloads are limited to 8000 bytes,
-- less than a document with a logo holds, and the server reads the whole change by its id.
CREATE SCHEMA IF NOT EXISTS norvo_local;
REVOKE ALL ON SCHEMA norvo_local FROM PUBLIC;

CREATE TABLE IF NOT EXISTS norvo_local.document_changes (
    id bigserial PRIMARY KEY,
    type text NOT NULL CHECK (type IN ('INSERT', 'UPDATE', 'DELETE')),
    record jsonb,
    old_record jsonb,
    commit_timestamp timestamptz NOT NULL DEFAULT now()
);
-- Change ids never repeat, not even after a test reset empties the table (RESTART IDENTITY only
-- restarts owned sequences): a notification still on its way names no other change.
ALTER SEQUENCE norvo_local.document_changes_id_seq OWNED BY NONE;
CREATE INDEX IF NOT EXISTS norvo_local_document_changes_time_idx
    ON norvo_local.document_changes (commit_timestamp);

-- Runs as its owner: the callers' roles may write documents but not read the feed's table.
CREATE OR REPLACE FUNCTION norvo_local.document_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    change_id bigint;
BEGIN
    INSERT INTO norvo_local.document_changes (type, record, old_record)
    VALUES (TG_OP,
            CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END,
            CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END)
    RETURNING id INTO change_id;
    PERFORM pg_notify('norvo_document_changes', change_id::text);
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION norvo_local.document_changed() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_changed ON public.norvo_documents;
CREATE TRIGGER norvo_documents_changed
    AFTER INSERT OR UPDATE OR DELETE ON public.norvo_documents
    FOR EACH ROW EXECUTE FUNCTION norvo_local.document_changed();
