-- Filtered reads in path order.
--
-- A read pages after the last path it was sent, ordered by path. With a containment filter alone
-- the planner can only take the GIN index, which finds the matches in no order: every page of a
-- large match (the attendance of a school) fetched all the remaining matches and sorted them to
-- keep 1,000. The fields the client filters and batches by have a btree index here of the
-- collection, the field's text and the path, which a page walks from its last path and leaves after
-- its last row. The REST builder (rest_query.cpp, _indexedFields() there) adds to a filter on one of
-- these fields the comparison of norvo_access.data_text, which the index holds: beside a
-- containment of a text value, a text equality; beside a text filter (eq, in) of the field, the same
-- filter. The request's own filters still decide, so answers stay what they were; the added one
-- only narrows the rows the database visits.
--
-- Under the row policy the planner uses a caller's condition as an index condition only when every
-- function in it is leak-free. jsonb_object_field_text raises on no stored value (non-objects give
-- NULL), so the schema declares a leak-free twin of it, as it does for containment (030_access.sql);
-- text equality is leak-free already.
CREATE OR REPLACE FUNCTION norvo_access.data_text(jsonb, text) RETURNS text
    LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF AS 'jsonb_object_field_text';
GRANT EXECUTE ON FUNCTION norvo_access.data_text(jsonb, text) TO anon, authenticated, service_role;

-- Only the rows that have the field: the others never match an equality.
CREATE INDEX IF NOT EXISTS norvo_documents_school_id_idx ON public.norvo_documents
    (collection_path, norvo_access.data_text(data, 'schoolId'), path)
    WHERE norvo_access.data_text(data, 'schoolId') IS NOT NULL;
CREATE INDEX IF NOT EXISTS norvo_documents_student_id_idx ON public.norvo_documents
    (collection_path, norvo_access.data_text(data, 'studentId'), path)
    WHERE norvo_access.data_text(data, 'studentId') IS NOT NULL;
CREATE INDEX IF NOT EXISTS norvo_documents_section_id_idx ON public.norvo_documents
    (collection_path, norvo_access.data_text(data, 'sectionId'), path)
    WHERE norvo_access.data_text(data, 'sectionId') IS NOT NULL;
CREATE INDEX IF NOT EXISTS norvo_documents_grade_id_idx ON public.norvo_documents
    (collection_path, norvo_access.data_text(data, 'gradeId'), path)
    WHERE norvo_access.data_text(data, 'gradeId') IS NOT NULL;
CREATE INDEX IF NOT EXISTS norvo_documents_date_idx ON public.norvo_documents
    (collection_path, norvo_access.data_text(data, 'date'), path)
    WHERE norvo_access.data_text(data, 'date') IS NOT NULL;
