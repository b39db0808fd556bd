-- The committee's decisions on the plan follow-up come only from the member they belong to. The
-- write path (041) stamps the caller's id as committeeUid on what a committee sends, which would let
-- a member who owns the monthly request take over an unlock request addressed to a colleague, and
-- lets a committee of the school resolve a plan whose request no longer exists. This guard runs
-- under the write path: an unlock request is reviewed only by the member it is addressed to (when
-- it names one), and a plan is resolved or moved only by the member who owns its request.
CREATE OR REPLACE FUNCTION norvo_committee.guard_plan_followup() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb;
    uid text;
    addressed text;
    request jsonb;
BEGIN
    IF current_setting('role') NOT IN ('anon', 'authenticated') THEN
        RETURN NEW;
    END IF;
    who := norvo_access.caller();
    IF coalesce((who ->> 'service')::boolean, false) OR coalesce(who ->> 'role', '') <> 'examCommittee' THEN
        RETURN NEW;
    END IF;
    uid := coalesce(who ->> 'uid', '');
    IF NEW.collection_path = 'exam_monthly_plan_edit_requests' THEN
        addressed := norvo_committee.text_of(OLD.data, 'committeeUid');
        IF addressed <> '' AND addressed <> uid THEN
            RAISE EXCEPTION 'لا يمكن تعديل طلب تابع للجنة أخرى' USING ERRCODE = '42501';
        END IF;
    ELSIF NEW.collection_path = 'teacher_monthly_plans' THEN
        request := norvo_committee.stored('exam_monthly_plan_requests', norvo_committee.text_of(OLD.data, 'requestId'));
        IF request IS NULL THEN
            RAISE EXCEPTION 'طلب الخطة الشهرية غير موجود' USING ERRCODE = '42501';
        END IF;
        IF norvo_committee.text_of(request, 'committeeUid') <> uid THEN
            RAISE EXCEPTION 'لا يمكن تعديل طلب تابع للجنة أخرى' USING ERRCODE = '42501';
        END IF;
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION norvo_committee.guard_plan_followup() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_plan_followup_guard ON public.norvo_documents;
CREATE TRIGGER norvo_documents_plan_followup_guard
    BEFORE UPDATE ON public.norvo_documents
    FOR EACH ROW WHEN (NEW.collection_path IN ('exam_monthly_plan_edit_requests', 'teacher_monthly_plans'))
    EXECUTE FUNCTION norvo_committee.guard_plan_followup();
